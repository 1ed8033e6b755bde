/*
 * Supplies the Spanish text for each message that AppLocalizations declares.
 * lookupAppLocalizations() creates this catalogue for the language code "es", whatever the region,
 * so one wording serves all Spanish locales. Most methods return a literal, and the others build a
 * sentence around an argument in Spanish word order, which often puts the number or name elsewhere
 * than English does. The texts speak to the user as "tú" and keep "stream" untranslated; new
 * messages have to follow both habits to read as one voice. Each call returns a new string that
 * the caller owns.
 */
#pragma once

#include "l10n/app_localizations.h"

namespace sorvane {

// Has to override the same set of pure virtuals as the other catalogues, since a missing one makes
// the class abstract and stops lookupAppLocalizations() from compiling. The compiler checks only
// that a text exists, not that it is translated.
class AppLocalizationsEs final : public AppLocalizations {
 public:
  // This name stays "es" for "es_MX" or "es_AR" too, because the constructor receives no locale.
  AppLocalizationsEs() : AppLocalizations("es") {}

  [[nodiscard]] std::string cancel() const override { return "Cancelar"; }
  [[nodiscard]] std::string delete_() const override { return "Eliminar"; }
  [[nodiscard]] std::string retry() const override { return "Reintentar"; }
  // "Toca" is the informal imperative, the form that the other instructions in this catalogue use
  // as well.
  [[nodiscard]] std::string somethingWentWrongTapToRetry() const override {
    return "Algo salió mal. Toca para reintentar.";
  }
  [[nodiscard]] std::string copy() const override { return "Copiar"; }
  // Accented letters take more than one byte in UTF-8, so size() of such a text counts bytes, not
  // letters.
  [[nodiscard]] std::string loadMore() const override { return "Cargar más"; }
  [[nodiscard]] std::string changeOrganization() const override { return "Cambiar organización"; }
  [[nodiscard]] std::string settings() const override { return "Ajustes"; }
  [[nodiscard]] std::string openDocumentation() const override { return "Abrir documentación"; }
  [[nodiscard]] std::string noEventsYet() const override { return "Aún no hay eventos."; }
  // Includes the colon, unlike organization(), so a caller must not add another.
  [[nodiscard]] std::string organizationLabel() const override { return "Organización:"; }
  [[nodiscard]] std::string keyColumn() const override { return "Clave"; }
  [[nodiscard]] std::string valueColumn() const override { return "Valor"; }
  [[nodiscard]] std::string trayOpenApp() const override { return "Abrir Sorvane"; }
  [[nodiscard]] std::string trayMuteNotifications() const override {
    return "Silenciar notificaciones";
  }
  [[nodiscard]] std::string trayCheckForUpdates() const override {
    return "Buscar actualizaciones…";
  }
  // stillRunningMessage() quotes this menu item as "Salir"; renaming it here alone would send the
  // user looking for an entry that is not there.
  [[nodiscard]] std::string trayQuit() const override { return "Salir"; }
  [[nodiscard]] std::string upToDateTitle() const override { return "Estás al día"; }
  // The argument lands in the middle of the sentence: "1.4.2" gives "Sorvane 1.4.2 es la última
  // versión."
  [[nodiscard]] std::string upToDateMessage(std::string_view version) const override {
    return "Sorvane " + std::string(version) + " es la última versión.";
  }
  [[nodiscard]] std::string email() const override { return "Correo electrónico"; }
  [[nodiscard]] std::string password() const override { return "Contraseña"; }
  [[nodiscard]] std::string signIn() const override { return "Iniciar sesión"; }
  [[nodiscard]] std::string newVersionAvailable() const override {
    return "Hay una nueva versión de Sorvane disponible.";
  }
  [[nodiscard]] std::string later() const override { return "Más tarde"; }
  [[nodiscard]] std::string install() const override { return "Instalar"; }
  [[nodiscard]] std::string updateRequired() const override { return "Actualización requerida"; }
  [[nodiscard]] std::string newVersionRequired() const override {
    return "Se requiere una nueva versión de Sorvane para continuar.";
  }
  // Spanish uses "Actualizar" both for installing an update and for refreshing, so this matches
  // a11yRefresh() and shortcutRefresh(). The three remain separate messages because other
  // languages tell them apart.
  [[nodiscard]] std::string update() const override { return "Actualizar"; }
  // Same shape as in English, with an en dash before the version: "1.5.0" gives "Actualización
  // disponible – 1.5.0".
  [[nodiscard]] std::string updateAvailableTitle(std::string_view version) const override {
    return "Actualización disponible – " + std::string(version);
  }
  // dashboardEmpty() calls the dashboard "panel" too, so a new name here has to be carried over
  // there.
  [[nodiscard]] std::string navDashboard() const override { return "Panel"; }
  [[nodiscard]] std::string navEvents() const override { return "Eventos"; }
  [[nodiscard]] std::string navUsers() const override { return "Usuarios"; }
  [[nodiscard]] std::string navMetrics() const override { return "Métricas"; }
  [[nodiscard]] std::string project() const override { return "Proyecto"; }
  [[nodiscard]] std::string workspace() const override { return "Espacio de trabajo"; }
  [[nodiscard]] std::string noOrganizationsFound() const override {
    return "No se encontraron organizaciones";
  }
  [[nodiscard]] std::string manageProjects() const override { return "Gestionar proyectos"; }
  [[nodiscard]] std::string organization() const override { return "Organización"; }
  [[nodiscard]] std::string newOrganization() const override { return "Nueva organización"; }
  [[nodiscard]] std::string account() const override { return "Cuenta"; }
  // The label says "Idioma" (language), but the argument is printed as received, so a locale such
  // as "es_MX" appears with its region.
  [[nodiscard]] std::string localeLine(std::string_view locale) const override {
    return "Idioma: " + std::string(locale);
  }
  [[nodiscard]] std::string manageAccountOnWeb() const override {
    return "Gestionar cuenta en el sitio web";
  }
  [[nodiscard]] std::string notificationPreferences() const override {
    return "Preferencias de notificación";
  }
  // Only the word is translated; the version itself is inserted unchanged, as "Versión 1.4.2".
  [[nodiscard]] std::string versionLine(std::string_view version) const override {
    return "Versión " + std::string(version);
  }
  [[nodiscard]] std::string connectedToServer() const override { return "Conectado al servidor"; }
  [[nodiscard]] std::string notConnectedToServer() const override {
    return "No conectado al servidor";
  }
  [[nodiscard]] std::string signOut() const override { return "Cerrar sesión"; }
  // The feed is translated as "Flujo" while streams keep their English name, which keeps the two
  // apart on the events screen.
  [[nodiscard]] std::string feed() const override { return "Flujo"; }
  [[nodiscard]] std::string eventsHeader() const override { return "EVENTOS"; }
  // Identical to the English text on purpose of wording: the other stream messages here also say
  // "stream" or "streams".
  [[nodiscard]] std::string streamsHeader() const override { return "STREAMS"; }
  [[nodiscard]] std::string noStreamsYet() const override { return "Aún no hay streams"; }
  [[nodiscard]] std::string deleteStreamTooltip() const override { return "Eliminar stream"; }
  // Spanish questions open with an inverted mark, so a caller cannot turn deleteStreamTooltip() or
  // a similar label into a title by appending "?".
  [[nodiscard]] std::string deleteEventTitle() const override { return "¿Eliminar evento?"; }
  [[nodiscard]] std::string deleteEventMessage() const override {
    return "Este evento se eliminará permanentemente. Esta acción no se puede deshacer.";
  }
  [[nodiscard]] std::string deleteStreamTitle() const override { return "¿Eliminar stream?"; }
  [[nodiscard]] std::string iconLabel() const override { return "ICONO"; }
  [[nodiscard]] std::string contentLabel() const override { return "CONTENIDO"; }
  [[nodiscard]] std::string dateLabel() const override { return "FECHA"; }
  // IMAGEN and IMÁGENES differ by an accent as well as the ending, so the plural cannot be formed
  // by adding letters to this one.
  [[nodiscard]] std::string imageLabel() const override { return "IMAGEN"; }
  [[nodiscard]] std::string imagesLabel() const override { return "IMÁGENES"; }
  // In capitals, whereas metadataHeading() gives "Metadatos"; the letter case is the only
  // difference between the two.
  [[nodiscard]] std::string metadataHeader() const override { return "METADATOS"; }
  [[nodiscard]] std::string noMetadataForEvent() const override {
    return "No hay metadatos para este evento.";
  }
  [[nodiscard]] std::string userHeader() const override { return "USUARIO"; }
  [[nodiscard]] std::string noUserForEvent() const override {
    return "No se pasó ningún usuario para este evento.";
  }
  [[nodiscard]] std::string imageTooLarge() const override { return "Imagen demasiado grande"; }
  [[nodiscard]] std::string unsupportedImageFormat() const override {
    return "Formato de imagen no admitido";
  }
  [[nodiscard]] std::string imageNotFoundAtUrl() const override {
    return "No se encontró la imagen en esa URL";
  }
  [[nodiscard]] std::string chainHeader() const override { return "CADENA"; }
  [[nodiscard]] std::string seeChain() const override { return "Ver cadena"; }
  [[nodiscard]] std::string deleteStreamMessage(std::string_view stream) const override {
    return "Todos los eventos en «#" + std::string(stream) + "» se eliminarán permanentemente.";
  }
  [[nodiscard]] std::string customizeDisplay() const override { return "Personalizar vista"; }
  [[nodiscard]] std::string dashboardEmpty() const override { return "Tu panel está vacío"; }
  // The 15 minutes are written into the sentence, so a change of the period means editing this
  // text along with the other catalogues.
  [[nodiscard]] std::string onlineUsersWindow() const override {
    return "en los últimos 15 minutos";
  }
  [[nodiscard]] std::string viewFullscreen() const override { return "Ver en pantalla completa"; }
  // A bare lower-case plural; the number beside it comes from the caller.
  [[nodiscard]] std::string mapUsersWord() const override { return "usuarios"; }
  // dashboardOnlineUsersTitle() uses the same expression for online, "en línea", so both should be
  // reworded together.
  [[nodiscard]] std::string mapOnlineWord() const override { return "en línea"; }
  [[nodiscard]] std::string noMetricsYet() const override { return "Aún no hay métricas"; }
  [[nodiscard]] std::string updatedJustNow() const override { return "ahora mismo"; }
  [[nodiscard]] std::string onboardingTitle() const override { return "Primeros pasos"; }
  [[nodiscard]] std::string onboardingSubtitle() const override {
    return "Envía tu primer evento en unos minutos.";
  }
  [[nodiscard]] std::string onboardingHide() const override { return "Ocultar"; }
  // The number of days is literal text here too, and does not follow the data.
  [[nodiscard]] std::string dashboardEvents7dTitle() const override {
    return "Eventos – últimos 7 días";
  }
  [[nodiscard]] std::string dashboardWorldMapTitle() const override { return "Usuarios por país"; }
  [[nodiscard]] std::string dashboardTopCountriesTitle() const override {
    return "Principales países";
  }
  [[nodiscard]] std::string dashboardOnlineUsersTitle() const override {
    return "Usuarios en línea";
  }
  [[nodiscard]] std::string dashboardMetricWord() const override { return "Métrica"; }
  [[nodiscard]] std::string dashboardChartWord() const override { return "Gráfico"; }
  [[nodiscard]] std::string searchUsersHint() const override { return "Buscar usuarios…"; }
  [[nodiscard]] std::string noUsersYet() const override { return "Aún no hay usuarios"; }
  [[nodiscard]] std::string viewButton() const override { return "Ver"; }
  [[nodiscard]] std::string country() const override { return "País"; }
  // Masculine singular, as is updated(), to agree with a noun like "usuario"; a feminine noun
  // would need another message.
  [[nodiscard]] std::string created() const override { return "Creado"; }
  [[nodiscard]] std::string updated() const override { return "Actualizado"; }
  [[nodiscard]] std::string metadataHeading() const override { return "Metadatos"; }
  [[nodiscard]] std::string noMetadataForUser() const override {
    return "No hay metadatos para este usuario.";
  }
  [[nodiscard]] std::string activeStreams() const override { return "Streams activos"; }
  [[nodiscard]] std::string recentEvents() const override { return "Eventos recientes"; }
  // "Hace" comes before the number, so an age cannot be made by adding a suffix as in English: 5
  // gives "hace 5min". The unit is "min" here, against the "m" of the English text.
  [[nodiscard]] std::string updatedMinutesAgo(int minutes) const override {
    return "hace " + std::to_string(minutes) + "min";
  }
  [[nodiscard]] std::string updatedHoursAgo(int hours) const override {
    return "hace " + std::to_string(hours) + "h";
  }
  // Days are abbreviated to "d", which spares a choice between "día" and "días": 1 gives "hace
  // 1d".
  [[nodiscard]] std::string updatedDaysAgo(int days) const override {
    return "hace " + std::to_string(days) + "d";
  }
  // Completed comes first and total second, as in the base class: (2, 5) gives "2 de 5 primeros
  // pasos completados". The leading space of the second literal separates it from the number.
  [[nodiscard]] std::string onboardingProgress(int completed, int total) const override {
    return std::to_string(completed) + " de " + std::to_string(total) +
           " primeros pasos completados";
  }
  [[nodiscard]] std::string streamEventCount(int count) const override {
    return std::to_string(count) + " eventos";
  }
  [[nodiscard]] std::string moreNewEvents(int count) const override {
    // Noun and adjective both change with the number, "evento nuevo" against "eventos nuevos", so
    // the singular is a whole sentence instead of a swapped ending. A count of 4 gives "4 eventos
    // nuevos más".
    if (count == 1) return "1 evento nuevo más";
    return std::to_string(count) + " eventos nuevos más";
  }
  // "Más sin mostrar" does not vary with number or gender, so one form serves every count and
  // every list.
  [[nodiscard]] std::string moreNotShown(std::size_t count) const override {
    return std::to_string(count) + " más sin mostrar";
  }
  // Same text as close(), but meant for assistive technology, so either can change alone.
  [[nodiscard]] std::string a11yClose() const override { return "Cerrar"; }
  [[nodiscard]] std::string a11yBack() const override { return "Atrás"; }
  [[nodiscard]] std::string a11yPrevious() const override { return "Anterior"; }
  [[nodiscard]] std::string a11yNext() const override { return "Siguiente"; }
  [[nodiscard]] std::string a11yZoomIn() const override { return "Acercar"; }
  [[nodiscard]] std::string a11yZoomOut() const override { return "Alejar"; }
  [[nodiscard]] std::string a11yRefresh() const override { return "Actualizar"; }
  [[nodiscard]] std::string a11yDismiss() const override { return "Descartar"; }
  [[nodiscard]] std::string keyboardShortcuts() const override { return "Atajos de teclado"; }
  [[nodiscard]] std::string shortcutsSections() const override { return "Secciones"; }
  [[nodiscard]] std::string shortcutsInSection() const override { return "En una sección"; }
  [[nodiscard]] std::string shortcutsWindow() const override { return "Ventana"; }
  // Differs from searchUsersHint() by the missing ellipsis, which belongs to the hint in the
  // search field.
  [[nodiscard]] std::string shortcutSearchUsers() const override { return "Buscar usuarios"; }
  [[nodiscard]] std::string shortcutRefresh() const override { return "Actualizar"; }
  // "Panel" here means an open side panel or dialog, not the dashboard that navDashboard() names
  // with the same word.
  [[nodiscard]] std::string shortcutClosePanel() const override {
    return "Cerrar el panel o el diálogo abierto";
  }
  [[nodiscard]] std::string shortcutCloseWindow() const override { return "Cerrar la ventana"; }
  [[nodiscard]] std::string linkOpenFailedTitle() const override {
    return "No se pudo abrir el enlace";
  }
  // "Cópiala" and "abrirla" are feminine because they refer to "dirección"; they have to change if
  // that noun does.
  [[nodiscard]] std::string linkOpenFailedMessage() const override {
    return "Ningún navegador pudo abrir esta dirección. Cópiala para abrirla tú mismo.";
  }
  [[nodiscard]] std::string copyLink() const override { return "Copiar enlace"; }
  [[nodiscard]] std::string close() const override { return "Cerrar"; }
  [[nodiscard]] std::string stillRunningTitle() const override {
    return "Sorvane sigue en ejecución";
  }
  [[nodiscard]] std::string stillRunningMessage() const override {
    // The first literal ends in a space so that joining the pieces gives "del icono". The sentence
    // names both ways to quit, the tray menu item and Ctrl+Q, and has to stay in step with them.
    return "Sigue funcionando en la bandeja del sistema. Para salir, elige Salir en el menú del "
           "icono de la bandeja o pulsa Ctrl+Q en su ventana.";
  }
  [[nodiscard]] std::string newEventsAbove(std::size_t count) const override {
    // The parentheses keep the comparison apart from the sum, since + binds tighter than ==. A
    // count of 1 gives "1 evento nuevo" and any other number the plural, so 3 gives "3 eventos
    // nuevos".
    return std::to_string(count) + (count == 1 ? " evento nuevo" : " eventos nuevos");
  }
  [[nodiscard]] std::string menuOpen() const override { return "Abrir"; }
  [[nodiscard]] std::string menuCopyEventId() const override { return "Copiar el ID del evento"; }
  // The same verb as delete_(), with an ellipsis added; the deletion texts in this catalogue all
  // use "eliminar".
  [[nodiscard]] std::string menuDeleteEvent() const override { return "Eliminar…"; }
  [[nodiscard]] std::string menuCopyUserId() const override { return "Copiar el ID del usuario"; }
};

}  // namespace sorvane
