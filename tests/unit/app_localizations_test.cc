/*
 * Pins down how a locale name becomes interface text in English, Spanish, French and Vietnamese. A
 * name goes through Locale::parse, or resolveAppLocale picks a locale from the environment, and
 * lookupAppLocalizations then hands back the catalogue whose methods return the texts. Most tests
 * walk a table with one row per text or language and call the catalogue methods through member
 * pointers; texts that take a value are checked beside the tables with a sample argument. The
 * process environment is the one state that could leak between tests, and a scoped guard in the
 * first test does all the writing to it.
 */
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace sorvane {
namespace {

// Sets the locale variables for one case and restores them afterwards.
class LocaleEnvironment {
 public:
  // A null argument means the variable is absent, which differs from being set to an empty string.
  // All four are written or cleared each time, so a locale exported by the shell that runs the
  // tests can't influence a case.
  LocaleEnvironment(const char* language, const char* lcAll, const char* lcMessages,
                    const char* lang) {
    set("LANGUAGE", language);
    set("LC_ALL", lcAll);
    set("LC_MESSAGES", lcMessages);
    set("LANG", lang);
  }
  // Runs at the end of each loop pass that owns the object, so nothing set for one row is still
  // there for the next.
  ~LocaleEnvironment() {
    // This list has to name the same variables as the constructor; one added there but not here
    // would stay set for the tests that follow.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
  }

 private:
  // Changes the environment of the whole process, not just of this object, so two of these objects
  // alive at once would overwrite each other's values.
  static void set(const char* name, const char* value) {
    if (value != nullptr) {
      // The last argument, 1, asks for an existing value to be overwritten. With 0, a LANG
      // inherited from the shell would win over the one the case wants.
      setenv(name, value, 1);
    } else {
      // Needed as well as setenv, because a variable the case wants absent may have been inherited
      // from the parent process.
      unsetenv(name);
    }
  }
};

// Checks both halves of the start-up path: which language the environment leads to, and that a
// catalogue of that same language exists for the result.
TEST(AppLocalizations, DesktopLanguageChoosesTheCatalogue) {
  // The first four fields follow the order of the LocaleEnvironment constructor's parameters. They
  // are all plain strings, so the compiler would not notice two of them swapped.
  struct Case {
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* expected;
  };
  // German has no catalogue and "C" names no language, so both end at English, as does an
  // environment with nothing set. In the row before last LC_ALL says French, LC_MESSAGES Spanish
  // and LANG Vietnamese, and French is expected; the last row drops LC_ALL and expects the Spanish
  // of LC_MESSAGES over the French of LANG. Together they fix the order LC_ALL, LC_MESSAGES, LANG.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "en_US.UTF-8", "en"},
      {nullptr, nullptr, nullptr, "es_MX.UTF-8", "es"},
      {nullptr, nullptr, nullptr, "fr_CA.UTF-8", "fr"},
      {nullptr, nullptr, nullptr, "vi_VN.UTF-8", "vi"},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", "en"},
      {nullptr, nullptr, nullptr, nullptr, "en"},
      {nullptr, nullptr, nullptr, "C.UTF-8", "en"},
      // The first supported preference wins, in the desktop's order.
      {"de:vi:fr", nullptr, nullptr, "es_ES.UTF-8", "vi"},
      {nullptr, "fr_FR.UTF-8", "es_ES.UTF-8", "vi_VN.UTF-8", "fr"},
      {nullptr, nullptr, "es_AR.UTF-8", "fr_FR.UTF-8", "es"},
  };
  for (const auto& c : cases) {
    // Must be a named object: an unnamed temporary would be destroyed at the end of this
    // statement, and the variables would be gone before the locale is resolved.
    LocaleEnvironment environment(c.language, c.lcAll, c.lcMessages, c.lang);
    const Locale locale = resolveAppLocale();
    // Compares the language code alone, so a region kept from "es_MX.UTF-8" would not matter here.
    // On failure the message shows LANGUAGE and LANG, with "-" for an unset one; the row decided
    // by LC_ALL therefore prints "- vi_VN.UTF-8".
    EXPECT_EQ(locale.languageCode, c.expected)
        << (c.language ? c.language : "-") << " " << (c.lang ? c.lang : "-");
    // The resolved locale has to be one the lookup accepts, since the lookup throws for an
    // unsupported language. This is why German must already have become English by this point.
    EXPECT_EQ(lookupAppLocalizations(locale)->localeName(), c.expected);
  }
}

// Samples a few texts per language to show that each catalogue holds its own words. The regional
// names "es_ES" and "fr_CA" get the plain Spanish and French catalogues, so the region does not
// have to match anything.
TEST(AppLocalizations, CataloguesSpeakTheirLanguage) {
  EXPECT_EQ(lookupAppLocalizations(Locale::parse("en"))->retry(), "Retry");
  EXPECT_EQ(lookupAppLocalizations(Locale::parse("es_ES"))->loadMore(), "Cargar más");
  EXPECT_EQ(lookupAppLocalizations(Locale::parse("fr_CA"))->organizationLabel(), "Organisation :");
  EXPECT_EQ(lookupAppLocalizations(Locale::parse("vi"))->cancel(), "Hủy");
  // The escape is the single ellipsis character, not three full stops; a text ending in "..."
  // would fail.
  EXPECT_EQ(lookupAppLocalizations(Locale::parse("en"))->trayCheckForUpdates(),
            "Check for updates\u2026");
  // The caller passes only the version number; the product name and the rest of the sentence
  // belong to the catalogue.
  EXPECT_EQ(lookupAppLocalizations(Locale::parse("en"))->upToDateMessage("1.4.2"),
            "Sorvane 1.4.2 is the latest version.");
}

// The main screen's, the switcher's and the settings screen's texts, and the
// accessible names of icon-only controls, in all four languages.
TEST(AppLocalizations, MainScreenSwitcherAndSettingsTexts) {
  using Text = std::string (AppLocalizations::*)() const;
  // The member pointer type accepts only const methods without parameters that return std::string.
  // A text that takes a value can't be a row and needs its own check after the loop. The key
  // serves only to name the row in a failure message.
  struct Case {
    const char* key;
    Text text;
    const char* en;
    const char* es;
    const char* fr;
    const char* vi;
  };
  // The key is typed by hand next to the pointer and nothing ties the two together, so a copied
  // row needs both changed. Otherwise a failure would be reported under the wrong name.
  const Case cases[] = {
      {"navDashboard", &AppLocalizations::navDashboard, "Dashboard", "Panel", "Tableau de bord",
       "Bảng điều khiển"},
      {"navEvents", &AppLocalizations::navEvents, "Events", "Eventos", "Événements", "Sự kiện"},
      {"navUsers", &AppLocalizations::navUsers, "Users", "Usuarios", "Utilisateurs", "Người dùng"},
      {"navMetrics", &AppLocalizations::navMetrics, "Metrics", "Métricas", "Métriques", "Số liệu"},
      {"project", &AppLocalizations::project, "Project", "Proyecto", "Projet", "Dự án"},
      {"workspace", &AppLocalizations::workspace, "Workspace", "Espacio de trabajo",
       "Espace de travail", "Không gian làm việc"},
      {"noOrganizationsFound", &AppLocalizations::noOrganizationsFound, "No organizations found",
       "No se encontraron organizaciones", "Aucune organisation trouvée",
       "Không tìm thấy tổ chức nào"},
      {"manageProjects", &AppLocalizations::manageProjects, "Manage projects",
       "Gestionar proyectos", "Gérer les projets", "Quản lý dự án"},
      {"organization", &AppLocalizations::organization, "Organization", "Organización",
       "Organisation", "Tổ chức"},
      {"newOrganization", &AppLocalizations::newOrganization, "New organization",
       "Nueva organización", "Nouvelle organisation", "Tổ chức mới"},
      {"account", &AppLocalizations::account, "Account", "Cuenta", "Compte", "Tài khoản"},
      {"manageAccountOnWeb", &AppLocalizations::manageAccountOnWeb, "Manage account on web",
       "Gestionar cuenta en el sitio web", "Gérer le compte sur le site",
       "Quản lý tài khoản trên trang web"},
      {"notificationPreferences", &AppLocalizations::notificationPreferences,
       "Notification preferences", "Preferencias de notificación", "Préférences de notification",
       "Tùy chọn thông báo"},
      {"connectedToServer", &AppLocalizations::connectedToServer, "Connected to server",
       "Conectado al servidor", "Connecté au serveur", "Đã kết nối đến máy chủ"},
      {"notConnectedToServer", &AppLocalizations::notConnectedToServer, "Not connected to server",
       "No conectado al servidor", "Non connecté au serveur", "Chưa kết nối đến máy chủ"},
      {"signOut", &AppLocalizations::signOut, "Sign out", "Cerrar sesión", "Se déconnecter",
       "Đăng xuất"},
      {"settings", &AppLocalizations::settings, "Settings", "Ajustes", "Paramètres", "Cài đặt"},
      {"a11yClose", &AppLocalizations::a11yClose, "Close", "Cerrar", "Fermer", "Đóng"},
      {"a11yBack", &AppLocalizations::a11yBack, "Back", "Atrás", "Retour", "Quay lại"},
      {"a11yPrevious", &AppLocalizations::a11yPrevious, "Previous", "Anterior", "Précédent",
       "Trước"},
      {"a11yNext", &AppLocalizations::a11yNext, "Next", "Siguiente", "Suivant", "Tiếp"},
      {"a11yZoomIn", &AppLocalizations::a11yZoomIn, "Zoom in", "Acercar", "Zoom avant", "Phóng to"},
      {"a11yZoomOut", &AppLocalizations::a11yZoomOut, "Zoom out", "Alejar", "Zoom arrière",
       "Thu nhỏ"},
      {"a11yRefresh", &AppLocalizations::a11yRefresh, "Refresh", "Actualizar", "Actualiser",
       "Làm mới"},
      {"a11yDismiss", &AppLocalizations::a11yDismiss, "Dismiss", "Descartar", "Ignorer", "Bỏ qua"},
  };
  // Fetched once and kept until the end of the test, because the table of filled-in texts further
  // down holds references into these objects.
  const auto en = lookupAppLocalizations(Locale::parse("en"));
  const auto es = lookupAppLocalizations(Locale::parse("es"));
  const auto fr = lookupAppLocalizations(Locale::parse("fr"));
  const auto vi = lookupAppLocalizations(Locale::parse("vi"));
  // The same member pointer is applied to four objects, and the object decides the language. One
  // row thus checks one text in all the catalogues, and a mismatch in one language doesn't stop
  // the other three from being checked.
  for (const auto& c : cases) {
    // The inner parentheses are required, since a call binds tighter than the .* operator. The
    // catalogue is dereferenced first because the standard smart pointers have no ->* operator.
    // The method returns std::string, so the comparison is by content and not by address.
    EXPECT_EQ(((*en).*c.text)(), c.en) << c.key;
    EXPECT_EQ(((*es).*c.text)(), c.es) << c.key;
    EXPECT_EQ(((*fr).*c.text)(), c.fr) << c.key;
    EXPECT_EQ(((*vi).*c.text)(), c.vi) << c.key;
  }
  // The texts with a value; French keeps its space before the colon and
  // writes the version line as English does.
  const struct {
    // A reference, so no catalogue is copied and the call still reaches the language's own texts.
    // The object it is bound to must outlive the array.
    const AppLocalizations& texts;
    const char* locale;
    const char* version;
  } filled[] = {{*en, "Locale: en_US", "Version 1.4.2 (37)"},
                {*es, "Idioma: en_US", "Versión 1.4.2 (37)"},
                {*fr, "Langue : en_US", "Version 1.4.2 (37)"},
                {*vi, "Ngôn ngữ: en_US", "Phiên bản 1.4.2 (37)"}};
  for (const auto& f : filled) {
    // The locale name is inserted as given and not translated: "en_US" stays "en_US" behind each
    // language's own word for it.
    EXPECT_EQ(f.texts.localeLine("en_US"), f.locale) << f.texts.localeName();
    // Version and build number arrive as one ready string; the brackets around 37 come from the
    // caller, not from the catalogue.
    EXPECT_EQ(f.texts.versionLine("1.4.2 (37)"), f.version) << f.texts.localeName();
  }
}

// Covers the event list, the event detail with its pictures, the chain and the delete dialogs. The
// capitals of headings such as "EVENTS" are part of the expected strings, so the catalogue must
// supply them and can't leave them to the display code.
TEST(AppLocalizations, EventsDetailPicturesAndChainTexts) {
  using Text = std::string (AppLocalizations::*)() const;
  struct Case {
    const char* key;
    Text text;
    const char* en;
    const char* es;
    const char* fr;
    const char* vi;
  };
  // Some cells are equal on purpose: "STREAMS" serves three languages, and Vietnamese has the same
  // words for one image and for several. The comparison is byte by byte, so in French the kind of
  // space before a question mark counts too: an ordinary and a no-break space look alike but are
  // not equal.
  const Case cases[] = {
      {"feed", &AppLocalizations::feed, "Feed", "Flujo", "Feed", "Nguồn cấp dữ liệu"},
      {"eventsHeader", &AppLocalizations::eventsHeader, "EVENTS", "EVENTOS", "ÉVÉNEMENTS",
       "SỰ KIỆN"},
      {"streamsHeader", &AppLocalizations::streamsHeader, "STREAMS", "STREAMS", "STREAMS",
       "STREAM"},
      {"noStreamsYet", &AppLocalizations::noStreamsYet, "No streams yet", "Aún no hay streams",
       "Aucun stream pour l'instant", "Chưa có stream nào"},
      {"deleteStreamTooltip", &AppLocalizations::deleteStreamTooltip, "Delete stream",
       "Eliminar stream", "Supprimer le stream", "Xóa stream"},
      {"deleteEventTitle", &AppLocalizations::deleteEventTitle, "Delete event?",
       "¿Eliminar evento?", "Supprimer l'événement ?", "Xóa sự kiện?"},
      {"deleteEventMessage", &AppLocalizations::deleteEventMessage,
       "This will permanently delete this event. This action cannot be undone.",
       "Este evento se eliminará permanentemente. Esta acción no se puede deshacer.",
       "Cet événement sera définitivement supprimé. Cette action est irréversible.",
       "Sự kiện này sẽ bị xóa vĩnh viễn. Hành động này không thể hoàn tác."},
      {"deleteStreamTitle", &AppLocalizations::deleteStreamTitle, "Delete stream?",
       "¿Eliminar stream?", "Supprimer le stream ?", "Xóa stream?"},
      {"iconLabel", &AppLocalizations::iconLabel, "ICON", "ICONO", "ICÔNE", "BIỂU TƯỢNG"},
      {"contentLabel", &AppLocalizations::contentLabel, "CONTENT", "CONTENIDO", "CONTENU",
       "NỘI DUNG"},
      {"dateLabel", &AppLocalizations::dateLabel, "DATE", "FECHA", "DATE", "NGÀY"},
      {"imageLabel", &AppLocalizations::imageLabel, "IMAGE", "IMAGEN", "IMAGE", "HÌNH ẢNH"},
      {"imagesLabel", &AppLocalizations::imagesLabel, "IMAGES", "IMÁGENES", "IMAGES", "HÌNH ẢNH"},
      {"metadataHeader", &AppLocalizations::metadataHeader, "METADATA", "METADATOS", "MÉTADONNÉES",
       "SIÊU DỮ LIỆU"},
      {"noMetadataForEvent", &AppLocalizations::noMetadataForEvent, "No metadata for this event.",
       "No hay metadatos para este evento.", "Aucune métadonnée pour cet événement.",
       "Không có siêu dữ liệu cho sự kiện này."},
      {"userHeader", &AppLocalizations::userHeader, "USER", "USUARIO", "UTILISATEUR", "NGƯỜI DÙNG"},
      {"noUserForEvent", &AppLocalizations::noUserForEvent, "No user was passed for this event.",
       "No se pasó ningún usuario para este evento.",
       "Aucun utilisateur n'a été transmis pour cet événement.",
       "Không có người dùng nào được gửi kèm sự kiện này."},
      {"imageTooLarge", &AppLocalizations::imageTooLarge, "Image too large",
       "Imagen demasiado grande", "Image trop volumineuse", "Hình ảnh quá lớn"},
      {"unsupportedImageFormat", &AppLocalizations::unsupportedImageFormat,
       "Unsupported image format", "Formato de imagen no admitido",
       "Format d'image non pris en charge", "Định dạng hình ảnh không được hỗ trợ"},
      {"imageNotFoundAtUrl", &AppLocalizations::imageNotFoundAtUrl, "Image not found at that URL",
       "No se encontró la imagen en esa URL", "Image introuvable à cette URL",
       "Không tìm thấy hình ảnh tại URL đó"},
      {"chainHeader", &AppLocalizations::chainHeader, "CHAIN", "CADENA", "CHAÎNE", "CHUỖI"},
      {"seeChain", &AppLocalizations::seeChain, "See chain", "Ver cadena", "Voir la chaîne",
       "Xem chuỗi"},
  };
  const auto en = lookupAppLocalizations(Locale::parse("en"));
  const auto es = lookupAppLocalizations(Locale::parse("es"));
  const auto fr = lookupAppLocalizations(Locale::parse("fr"));
  const auto vi = lookupAppLocalizations(Locale::parse("vi"));
  for (const auto& c : cases) {
    EXPECT_EQ(((*en).*c.text)(), c.en) << c.key;
    EXPECT_EQ(((*es).*c.text)(), c.es) << c.key;
    EXPECT_EQ(((*fr).*c.text)(), c.fr) << c.key;
    EXPECT_EQ(((*vi).*c.text)(), c.vi) << c.key;
  }
  // English and Vietnamese quote the stream with straight double quotes,
  // Spanish and French with guillemets, only French with spaces inside.
  EXPECT_EQ(en->deleteStreamMessage("orders"),
            "All events in \"#orders\" will be permanently deleted.");
  // The argument is the bare stream name, and the catalogue puts the # in front of it inside the
  // quotes: "orders" becomes «#orders». A caller that passed "#orders" would get the sign twice.
  EXPECT_EQ(es->deleteStreamMessage("orders"),
            "Todos los eventos en «#orders» se eliminarán permanentemente.");
  EXPECT_EQ(fr->deleteStreamMessage("orders"),
            "Tous les événements de « #orders » seront définitivement supprimés.");
  EXPECT_EQ(vi->deleteStreamMessage("orders"),
            "Tất cả sự kiện trong \"#orders\" sẽ bị xóa vĩnh viễn.");
}

// Covers the dashboard cards, the metrics, the age of the last update and the first steps list.
TEST(AppLocalizations, DashboardMetricsAndOnboardingTexts) {
  using Text = std::string (AppLocalizations::*)() const;
  struct Case {
    const char* key;
    Text text;
    const char* en;
    const char* es;
    const char* fr;
    const char* vi;
  };
  // The 15 minutes and the 7 days are written into the texts and not passed as values. A change to
  // either period means editing all four catalogues and the rows here.
  const Case cases[] = {
      {"customizeDisplay", &AppLocalizations::customizeDisplay, "Customize display",
       "Personalizar vista", "Personnaliser l'affichage", "Tùy chỉnh hiển thị"},
      {"dashboardEmpty", &AppLocalizations::dashboardEmpty, "Your dashboard is empty",
       "Tu panel está vacío", "Votre tableau de bord est vide",
       "Bảng điều khiển của bạn đang trống"},
      {"onlineUsersWindow", &AppLocalizations::onlineUsersWindow, "in the last 15 minutes",
       "en los últimos 15 minutos", "au cours des 15 dernières minutes", "trong 15 phút qua"},
      {"viewFullscreen", &AppLocalizations::viewFullscreen, "View fullscreen",
       "Ver en pantalla completa", "Voir en plein écran", "Xem toàn màn hình"},
      {"mapUsersWord", &AppLocalizations::mapUsersWord, "users", "usuarios", "utilisateurs",
       "người dùng"},
      {"mapOnlineWord", &AppLocalizations::mapOnlineWord, "online", "en línea", "en ligne",
       "trực tuyến"},
      {"noMetricsYet", &AppLocalizations::noMetricsYet, "No metrics yet", "Aún no hay métricas",
       "Aucune métrique pour l'instant", "Chưa có số liệu nào"},
      {"updatedJustNow", &AppLocalizations::updatedJustNow, "just now", "ahora mismo",
       "à l'instant", "vừa xong"},
      {"onboardingTitle", &AppLocalizations::onboardingTitle, "First steps", "Primeros pasos",
       "Premiers pas", "Bước đầu tiên"},
      {"onboardingSubtitle", &AppLocalizations::onboardingSubtitle,
       "Send your first event in a few minutes.", "Envía tu primer evento en unos minutos.",
       "Envoyez votre premier événement en quelques minutes.",
       "Gửi sự kiện đầu tiên của bạn chỉ trong vài phút."},
      {"onboardingHide", &AppLocalizations::onboardingHide, "Hide", "Ocultar", "Masquer", "Ẩn"},
      {"dashboardEvents7dTitle", &AppLocalizations::dashboardEvents7dTitle, "Events – last 7 days",
       "Eventos – últimos 7 días", "Événements – 7 derniers jours", "Sự kiện – 7 ngày qua"},
      {"dashboardWorldMapTitle", &AppLocalizations::dashboardWorldMapTitle, "Users by country",
       "Usuarios por país", "Utilisateurs par pays", "Người dùng theo quốc gia"},
      {"dashboardTopCountriesTitle", &AppLocalizations::dashboardTopCountriesTitle, "Top countries",
       "Principales países", "Principaux pays", "Quốc gia hàng đầu"},
      {"dashboardOnlineUsersTitle", &AppLocalizations::dashboardOnlineUsersTitle, "Online users",
       "Usuarios en línea", "Utilisateurs en ligne", "Người dùng trực tuyến"},
      {"dashboardMetricWord", &AppLocalizations::dashboardMetricWord, "Metric", "Métrica",
       "Métrique", "Số liệu"},
      {"dashboardChartWord", &AppLocalizations::dashboardChartWord, "Chart", "Gráfico", "Graphique",
       "Biểu đồ"},
  };
  const auto en = lookupAppLocalizations(Locale::parse("en"));
  const auto es = lookupAppLocalizations(Locale::parse("es"));
  const auto fr = lookupAppLocalizations(Locale::parse("fr"));
  const auto vi = lookupAppLocalizations(Locale::parse("vi"));
  for (const auto& c : cases) {
    EXPECT_EQ(((*en).*c.text)(), c.en) << c.key;
    EXPECT_EQ(((*es).*c.text)(), c.es) << c.key;
    EXPECT_EQ(((*fr).*c.text)(), c.fr) << c.key;
    EXPECT_EQ(((*vi).*c.text)(), c.vi) << c.key;
  }
  // The caller chooses the unit by choosing the method, and the number is already in that unit;
  // nothing is converted, so 3 shows as 3 in minutes, hours and days alike. English and the
  // Romance languages use short units without a space, while Vietnamese writes the unit out.
  EXPECT_EQ(en->updatedMinutesAgo(3), "3m ago");
  EXPECT_EQ(es->updatedMinutesAgo(3), "hace 3min");
  EXPECT_EQ(fr->updatedMinutesAgo(3), "il y a 3min");
  EXPECT_EQ(vi->updatedMinutesAgo(3), "3 phút trước");
  EXPECT_EQ(en->updatedHoursAgo(3), "3h ago");
  EXPECT_EQ(es->updatedHoursAgo(3), "hace 3h");
  EXPECT_EQ(fr->updatedHoursAgo(3), "il y a 3h");
  EXPECT_EQ(vi->updatedHoursAgo(3), "3 giờ trước");
  EXPECT_EQ(en->updatedDaysAgo(3), "3d ago");
  EXPECT_EQ(es->updatedDaysAgo(3), "hace 3d");
  // The French day is "j", for "jour", where English and Spanish both have "d".
  EXPECT_EQ(fr->updatedDaysAgo(3), "il y a 3j");
  EXPECT_EQ(vi->updatedDaysAgo(3), "3 ngày trước");
  // The completed count comes first and the total second. Two different numbers are used so that
  // swapped arguments would show, as "7 of 3". French covers singular and plural with "(s)" and so
  // needs no choice of form.
  EXPECT_EQ(en->onboardingProgress(3, 7), "3 of 7 first steps completed");
  EXPECT_EQ(es->onboardingProgress(3, 7), "3 de 7 primeros pasos completados");
  EXPECT_EQ(fr->onboardingProgress(3, 7), "3 étape(s) sur 7 terminée(s)");
  EXPECT_EQ(vi->onboardingProgress(3, 7), "Đã hoàn thành 3/7 bước");
}

// Covers the user list, its search field and the detail of one user.
TEST(AppLocalizations, UsersAndUserDetailTexts) {
  using Text = std::string (AppLocalizations::*)() const;
  struct Case {
    const char* key;
    Text text;
    const char* en;
    const char* es;
    const char* fr;
    const char* vi;
  };
  // "Metadata" here and the capitalised "METADATA" of the event detail are two separate texts,
  // metadataHeading and metadataHeader, so a new wording has to be made in both. The search hint
  // ends in the single ellipsis character.
  const Case cases[] = {
      {"searchUsersHint", &AppLocalizations::searchUsersHint, "Search users…", "Buscar usuarios…",
       "Rechercher des utilisateurs…", "Tìm kiếm người dùng…"},
      {"noUsersYet", &AppLocalizations::noUsersYet, "No users yet", "Aún no hay usuarios",
       "Aucun utilisateur pour l'instant", "Chưa có người dùng nào"},
      {"viewButton", &AppLocalizations::viewButton, "View", "Ver", "Voir", "Xem"},
      {"country", &AppLocalizations::country, "Country", "País", "Pays", "Quốc gia"},
      {"created", &AppLocalizations::created, "Created", "Creado", "Créé", "Đã tạo"},
      {"updated", &AppLocalizations::updated, "Updated", "Actualizado", "Mis à jour",
       "Đã cập nhật"},
      {"metadataHeading", &AppLocalizations::metadataHeading, "Metadata", "Metadatos",
       "Métadonnées", "Siêu dữ liệu"},
      {"noMetadataForUser", &AppLocalizations::noMetadataForUser, "No metadata for this user.",
       "No hay metadatos para este usuario.", "Aucune métadonnée pour cet utilisateur.",
       "Không có siêu dữ liệu cho người dùng này."},
      {"activeStreams", &AppLocalizations::activeStreams, "Active streams", "Streams activos",
       "Streams actifs", "Stream đang hoạt động"},
      {"recentEvents", &AppLocalizations::recentEvents, "Recent events", "Eventos recientes",
       "Événements récents", "Sự kiện gần đây"},
  };
  const auto en = lookupAppLocalizations(Locale::parse("en"));
  const auto es = lookupAppLocalizations(Locale::parse("es"));
  const auto fr = lookupAppLocalizations(Locale::parse("fr"));
  const auto vi = lookupAppLocalizations(Locale::parse("vi"));
  for (const auto& c : cases) {
    EXPECT_EQ(((*en).*c.text)(), c.en) << c.key;
    EXPECT_EQ(((*es).*c.text)(), c.es) << c.key;
    EXPECT_EQ(((*fr).*c.text)(), c.fr) << c.key;
    EXPECT_EQ(((*vi).*c.text)(), c.vi) << c.key;
  }
  // 3 calls for the plural in English, Spanish and French; the Vietnamese noun doesn't change with
  // the number.
  EXPECT_EQ(en->streamEventCount(3), "3 events");
  EXPECT_EQ(es->streamEventCount(3), "3 eventos");
  EXPECT_EQ(fr->streamEventCount(3), "3 événements");
  EXPECT_EQ(vi->streamEventCount(3), "3 sự kiện");
}

// The keyboard shortcuts, the alert of a link no browser opened and the
// notice of the first close to the tray.
TEST(AppLocalizations, ShortcutsLinkAlertAndTrayNoticeTexts) {
  using Text = std::string (AppLocalizations::*)() const;
  struct Case {
    const char* key;
    Text text;
    const char* en;
    const char* es;
    const char* fr;
    const char* vi;
  };
  // Several rows repeat words that other methods also return: close matches a11yClose, and
  // shortcutRefresh matches a11yRefresh, in all four languages. They are separate methods, so
  // changing one leaves the other as it was.
  const Case cases[] = {
      {"keyboardShortcuts", &AppLocalizations::keyboardShortcuts, "Keyboard shortcuts",
       "Atajos de teclado", "Raccourcis clavier", "Phím tắt"},
      {"shortcutsSections", &AppLocalizations::shortcutsSections, "Sections", "Secciones",
       "Sections", "Các mục"},
      {"shortcutsInSection", &AppLocalizations::shortcutsInSection, "In a section",
       "En una sección", "Dans une section", "Trong một mục"},
      {"shortcutsWindow", &AppLocalizations::shortcutsWindow, "Window", "Ventana", "Fenêtre",
       "Cửa sổ"},
      {"shortcutSearchUsers", &AppLocalizations::shortcutSearchUsers, "Search users",
       "Buscar usuarios", "Rechercher des utilisateurs", "Tìm người dùng"},
      {"shortcutRefresh", &AppLocalizations::shortcutRefresh, "Refresh", "Actualizar", "Actualiser",
       "Làm mới"},
      {"shortcutClosePanel", &AppLocalizations::shortcutClosePanel,
       "Close the open panel or dialog", "Cerrar el panel o el diálogo abierto",
       "Fermer le panneau ou la boîte de dialogue ouverts", "Đóng bảng hoặc hộp thoại đang mở"},
      {"shortcutCloseWindow", &AppLocalizations::shortcutCloseWindow, "Close the window",
       "Cerrar la ventana", "Fermer la fenêtre", "Đóng cửa sổ"},
      {"linkOpenFailedTitle", &AppLocalizations::linkOpenFailedTitle, "Couldn't open the link",
       "No se pudo abrir el enlace", "Impossible d'ouvrir le lien", "Không thể mở liên kết"},
      {"linkOpenFailedMessage", &AppLocalizations::linkOpenFailedMessage,
       "No browser could open this address. Copy it to open it yourself.",
       "Ningún navegador pudo abrir esta dirección. Cópiala para abrirla tú mismo.",
       "Aucun navigateur n'a pu ouvrir cette adresse. Copiez-la pour l'ouvrir vous-même.",
       "Không có trình duyệt nào mở được địa chỉ này. Hãy sao chép để tự mở."},
      {"copyLink", &AppLocalizations::copyLink, "Copy link", "Copiar enlace", "Copier le lien",
       "Sao chép liên kết"},
      {"close", &AppLocalizations::close, "Close", "Cerrar", "Fermer", "Đóng"},
      {"stillRunningTitle", &AppLocalizations::stillRunningTitle, "Sorvane is still running",
       "Sorvane sigue en ejecución", "Sorvane est toujours en cours d'exécution",
       "Sorvane vẫn đang chạy"},
  };
  const auto en = lookupAppLocalizations(Locale::parse("en"));
  const auto es = lookupAppLocalizations(Locale::parse("es"));
  const auto fr = lookupAppLocalizations(Locale::parse("fr"));
  const auto vi = lookupAppLocalizations(Locale::parse("vi"));
  for (const auto& c : cases) {
    EXPECT_EQ(((*en).*c.text)(), c.en) << c.key;
    EXPECT_EQ(((*es).*c.text)(), c.es) << c.key;
    EXPECT_EQ(((*fr).*c.text)(), c.fr) << c.key;
    EXPECT_EQ(((*vi).*c.text)(), c.vi) << c.key;
  }
  // How to quit, in each language's words for the tray's Quit.
  for (const auto* texts : {en.get(), es.get(), fr.get(), vi.get()}) {
    // Kept in a named string so that both searches look at the same text.
    const std::string message = texts->stillRunningMessage();
    // The expected words come from the catalogue itself and not from a table. If the tray's Quit
    // entry is reworded but the notice is not, the notice would point to a menu entry that no
    // longer exists, and this check fails.
    EXPECT_NE(message.find(texts->trayQuit()), std::string::npos) << texts->localeName();
    // The key combination is the same in every language and must not be translated.
    EXPECT_NE(message.find("Ctrl+Q"), std::string::npos) << texts->localeName();
  }
}

// Checks the choice between singular and plural at 1 and at a large count.
TEST(AppLocalizations, BurstSummaryTakesEachLanguagesPluralForm) {
  struct Case {
    const char* language;
    const char* one;
    const char* many;
  };
  // More than the noun can change: Spanish goes from "evento nuevo" to "eventos nuevos", and
  // French from "nouvel événement" to "nouveaux événements", while Vietnamese keeps one form. 9995
  // is expected without a thousands separator in each language.
  const Case cases[] = {
      {"en", "1 more new event", "9995 more new events"},
      {"es", "1 evento nuevo más", "9995 eventos nuevos más"},
      {"fr", "1 nouvel événement de plus", "9995 nouveaux événements de plus"},
      {"vi", "1 sự kiện mới khác", "9995 sự kiện mới khác"},
  };
  for (const auto& c : cases) {
    // Here a row stands for a language and not for a text, so the catalogue is looked up inside
    // the loop.
    const auto texts = lookupAppLocalizations(Locale::parse(c.language));
    EXPECT_EQ(texts->moreNewEvents(1), c.one) << c.language;
    EXPECT_EQ(texts->moreNewEvents(9995), c.many) << c.language;
  }
}

// Checks the note that counts new events, in singular and plural, and the entries of the row
// menus. Its wording differs from the burst summary's: "1 new event" here, "1 more new event"
// there.
TEST(AppLocalizations, NewEventsNoteAndRowMenuTexts) {
  using Text = std::string (AppLocalizations::*)() const;
  struct Case {
    const char* language;
    const char* one;
    const char* many;
    std::vector<std::string> menus;
  };
  // The order is a contract with the table below: the first text in each row's list is compared
  // with menuOpen, the second with menuCopyEventId, and so on. A new entry needs its pointer here
  // and its words at the same place in all four rows.
  const Text menus[] = {&AppLocalizations::menuOpen, &AppLocalizations::menuCopyEventId,
                        &AppLocalizations::menuDeleteEvent, &AppLocalizations::menuCopyUserId};
  const Case cases[] = {
      {"en", "1 new event", "12 new events", {"Open", "Copy event ID", "Delete…", "Copy user ID"}},
      {"es",
       "1 evento nuevo",
       "12 eventos nuevos",
       {"Abrir", "Copiar el ID del evento", "Eliminar…", "Copiar el ID del usuario"}},
      {"fr",
       "1 nouvel événement",
       "12 nouveaux événements",
       {"Ouvrir", "Copier l'ID de l'événement", "Supprimer…", "Copier l'ID de l'utilisateur"}},
      {"vi",
       "1 sự kiện mới",
       "12 sự kiện mới",
       {"Mở", "Sao chép ID sự kiện", "Xóa…", "Sao chép ID người dùng"}},
  };
  for (const auto& c : cases) {
    const auto texts = lookupAppLocalizations(Locale::parse(c.language));
    EXPECT_EQ(texts->newEventsAbove(1), c.one) << c.language;
    EXPECT_EQ(texts->newEventsAbove(12), c.many) << c.language;
    // Collects the menu texts in the order of the pointers and compares the whole list at once, so
    // a missing or extra entry fails as well as a wrong word.
    std::vector<std::string> shown;
    for (const Text text : menus) shown.push_back(((*texts).*text)());
    EXPECT_EQ(shown, c.menus) << c.language;
  }
}

// The lookup must throw for a language without a catalogue instead of quietly returning English;
// the fallback to English belongs to resolveAppLocale.
TEST(AppLocalizations, UnsupportedLocaleNamesItselfInTheError) {
  try {
    // Parsing succeeds even though no German catalogue exists, so the exception comes from the
    // lookup. The name has language, script and region to show that the message repeats it in
    // full.
    lookupAppLocalizations(Locale::parse("de_Latn_CH"));
    // Reached only if nothing was thrown. It records the failure and leaves the test.
    FAIL();
  } catch (const std::invalid_argument& e) {
    const std::string message = e.what();
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // prefix test. Whatever the message says after the quoted sentence is free to change.
    EXPECT_EQ(message.rfind(
                  "AppLocalizations.delegate failed to load unsupported locale \"de_Latn_CH\".", 0),
              0u)
        << message;
  }
}

// Checks that differently spelled names reach one form, language, optional script and region
// joined by underscores, without asking whether a catalogue exists for them.
TEST(Locale, ParsesPosixNamesAndTags) {
  struct Case {
    const char* name;
    const char* expected;
  };
  // The codeset after the dot and the modifier after the @ are dropped, and hyphens become
  // underscores. Letter case is settled by position: "pt-br" gives "pt_BR" and "VI" gives "vi",
  // while a script such as "Hant" is kept between language and region. The old code "iw" for
  // Hebrew is replaced by its present form "he".
  const Case cases[] = {
      {"fr_CA.UTF-8", "fr_CA"}, {"sr_RS@latin", "sr_RS"}, {"zh-Hant-TW", "zh_Hant_TW"},
      {"pt-br", "pt_BR"},       {"iw_IL", "he_IL"},       {"VI", "vi"},
  };
  for (const auto& c : cases) EXPECT_EQ(Locale::parse(c.name).toString(), c.expected) << c.name;
}

}  // namespace
}  // namespace sorvane
