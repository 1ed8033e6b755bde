/*
 * Supplies the French wording of the user interface as one concrete set of overrides of
 * AppLocalizations. A caller holding the base type gets this text through virtual dispatch, and
 * each override builds its result on the spot and returns it as a std::string by value, so nothing
 * is cached and no call depends on an earlier one. Fixed labels come straight from a literal;
 * sentences with a name, version or number are assembled from the arguments, and a few counters
 * also choose between singular and plural. The only state set up here is the "fr" tag handed to
 * the base constructor.
 */
#pragma once

#include "l10n/app_localizations.h"

namespace sorvane {

// Adds no fields of its own, so the object holds only what the base keeps. Because the methods are
// marked override, renaming one or changing its parameters in the base breaks the build here
// instead of silently leaving an unrelated method behind. The class is final, so a regional
// variant can't derive from it and needs its own subclass of AppLocalizations.
class AppLocalizationsFr final : public AppLocalizations {
 public:
  // The tag names the language of the strings below and must stay in step with them; a class
  // copied from this one for another language has to change it too.
  AppLocalizationsFr() : AppLocalizations("fr") {}

  [[nodiscard]] std::string cancel() const override { return "Annuler"; }
  // The trailing underscore is needed because delete is a C++ keyword and can't be a method name.
  [[nodiscard]] std::string delete_() const override { return "Supprimer"; }
  // Accented letters are written directly in the literals, so the file's encoding matters. In
  // UTF-8 a precomposed é takes two bytes: this word has 9 letters but size() gives 10, so cutting
  // or measuring the text by bytes can split a letter.
  [[nodiscard]] std::string retry() const override { return "Réessayer"; }
  [[nodiscard]] std::string somethingWentWrongTapToRetry() const override {
    return "Une erreur est survenue. Appuyez pour réessayer.";
  }
  [[nodiscard]] std::string copy() const override { return "Copier"; }
  [[nodiscard]] std::string loadMore() const override { return "Charger plus"; }
  [[nodiscard]] std::string changeOrganization() const override { return "Changer d'organisation"; }
  [[nodiscard]] std::string settings() const override { return "Paramètres"; }
  [[nodiscard]] std::string openDocumentation() const override { return "Ouvrir la documentation"; }
  [[nodiscard]] std::string noEventsYet() const override {
    return "Aucun événement pour l'instant.";
  }
  // The colon, and the space French puts before it, are part of the text, so a caller that appends
  // its own would show two. organization() gives the bare word without punctuation.
  [[nodiscard]] std::string organizationLabel() const override { return "Organisation :"; }
  [[nodiscard]] std::string keyColumn() const override { return "Clé"; }
  [[nodiscard]] std::string valueColumn() const override { return "Valeur"; }
  [[nodiscard]] std::string trayOpenApp() const override { return "Ouvrir Sorvane"; }
  [[nodiscard]] std::string trayMuteNotifications() const override {
    return "Couper les notifications";
  }
  // The ending is the single character …, not three full stops, so a search for "..." won't find
  // it.
  [[nodiscard]] std::string trayCheckForUpdates() const override {
    return "Rechercher les mises à jour…";
  }
  [[nodiscard]] std::string trayQuit() const override { return "Quitter"; }
  [[nodiscard]] std::string upToDateTitle() const override { return "Vous êtes à jour"; }
  // The explicit std::string(version) copies the viewed characters, because joining a std::string
  // and a std::string_view with + isn't available in the commonly used C++ standards. The view is
  // only read during the call, so the result stays valid after the caller's buffer is gone.
  [[nodiscard]] std::string upToDateMessage(std::string_view version) const override {
    return "Sorvane " + std::string(version) + " est la dernière version.";
  }
  [[nodiscard]] std::string email() const override { return "Email"; }
  [[nodiscard]] std::string password() const override { return "Mot de passe"; }
  [[nodiscard]] std::string signIn() const override { return "Se connecter"; }
  [[nodiscard]] std::string newVersionAvailable() const override {
    return "Une nouvelle version de Sorvane est disponible.";
  }
  [[nodiscard]] std::string later() const override { return "Plus tard"; }
  [[nodiscard]] std::string install() const override { return "Installer"; }
  [[nodiscard]] std::string updateRequired() const override { return "Mise à jour requise"; }
  // Says that continuing depends on updating, while newVersionAvailable() merely announces a
  // release. The two must not be swapped, or the user is told the wrong thing about whether the
  // update can wait.
  [[nodiscard]] std::string newVersionRequired() const override {
    return "Une nouvelle version de Sorvane est requise pour continuer.";
  }
  [[nodiscard]] std::string update() const override { return "Mettre à jour"; }
  // The version goes after an en dash with no check: "2.4.0" gives "Mise à jour disponible –
  // 2.4.0", and an empty view leaves the title ending in the dash and a space.
  [[nodiscard]] std::string updateAvailableTitle(std::string_view version) const override {
    return "Mise à jour disponible – " + std::string(version);
  }
  [[nodiscard]] std::string navDashboard() const override { return "Tableau de bord"; }
  [[nodiscard]] std::string navEvents() const override { return "Événements"; }
  [[nodiscard]] std::string navUsers() const override { return "Utilisateurs"; }
  [[nodiscard]] std::string navMetrics() const override { return "Métriques"; }
  [[nodiscard]] std::string project() const override { return "Projet"; }
  [[nodiscard]] std::string workspace() const override { return "Espace de travail"; }
  [[nodiscard]] std::string noOrganizationsFound() const override {
    return "Aucune organisation trouvée";
  }
  [[nodiscard]] std::string manageProjects() const override { return "Gérer les projets"; }
  [[nodiscard]] std::string organization() const override { return "Organisation"; }
  [[nodiscard]] std::string newOrganization() const override { return "Nouvelle organisation"; }
  [[nodiscard]] std::string account() const override { return "Compte"; }
  // The locale is shown exactly as passed and isn't turned into a language name, so "fr" gives
  // "Langue : fr". A caller wanting a readable name must pass that name.
  [[nodiscard]] std::string localeLine(std::string_view locale) const override {
    return "Langue : " + std::string(locale);
  }
  [[nodiscard]] std::string manageAccountOnWeb() const override {
    return "Gérer le compte sur le site";
  }
  [[nodiscard]] std::string notificationPreferences() const override {
    return "Préférences de notification";
  }
  [[nodiscard]] std::string versionLine(std::string_view version) const override {
    return "Version " + std::string(version);
  }
  [[nodiscard]] std::string connectedToServer() const override { return "Connecté au serveur"; }
  [[nodiscard]] std::string notConnectedToServer() const override {
    return "Non connecté au serveur";
  }
  [[nodiscard]] std::string signOut() const override { return "Se déconnecter"; }
  [[nodiscard]] std::string feed() const override { return "Feed"; }
  // The capitals are typed into the literal, accents included. Deriving them from navEvents() with
  // a byte-wise toupper would normally leave the multi-byte é unchanged, so the two spellings are
  // kept as separate strings.
  [[nodiscard]] std::string eventsHeader() const override { return "ÉVÉNEMENTS"; }
  [[nodiscard]] std::string streamsHeader() const override { return "STREAMS"; }
  // "Stream" stays untranslated and is treated as a masculine noun, hence "Aucun" here and
  // "actifs" in activeStreams(). Replacing the word with a feminine one means changing the
  // agreement in those phrases as well.
  [[nodiscard]] std::string noStreamsYet() const override { return "Aucun stream pour l'instant"; }
  [[nodiscard]] std::string deleteStreamTooltip() const override { return "Supprimer le stream"; }
  [[nodiscard]] std::string deleteEventTitle() const override { return "Supprimer l'événement ?"; }
  [[nodiscard]] std::string deleteEventMessage() const override {
    return "Cet événement sera définitivement supprimé. Cette action est irréversible.";
  }
  [[nodiscard]] std::string deleteStreamTitle() const override { return "Supprimer le stream ?"; }
  [[nodiscard]] std::string iconLabel() const override { return "ICÔNE"; }
  [[nodiscard]] std::string contentLabel() const override { return "CONTENU"; }
  [[nodiscard]] std::string dateLabel() const override { return "DATE"; }
  [[nodiscard]] std::string imageLabel() const override { return "IMAGE"; }
  // French marks the plural, so this differs from imageLabel() by its final S; the caller decides
  // which of the two fits the number of images.
  [[nodiscard]] std::string imagesLabel() const override { return "IMAGES"; }
  [[nodiscard]] std::string metadataHeader() const override { return "MÉTADONNÉES"; }
  [[nodiscard]] std::string noMetadataForEvent() const override {
    return "Aucune métadonnée pour cet événement.";
  }
  [[nodiscard]] std::string userHeader() const override { return "UTILISATEUR"; }
  [[nodiscard]] std::string noUserForEvent() const override {
    return "Aucun utilisateur n'a été transmis pour cet événement.";
  }
  [[nodiscard]] std::string imageTooLarge() const override { return "Image trop volumineuse"; }
  [[nodiscard]] std::string unsupportedImageFormat() const override {
    return "Format d'image non pris en charge";
  }
  [[nodiscard]] std::string imageNotFoundAtUrl() const override {
    return "Image introuvable à cette URL";
  }
  [[nodiscard]] std::string chainHeader() const override { return "CHAÎNE"; }
  [[nodiscard]] std::string seeChain() const override { return "Voir la chaîne"; }
  // Adds the # and the French quotation marks itself, so the caller passes the bare stream name:
  // "alertes" gives "Tous les événements de « #alertes » seront définitivement supprimés." Passing
  // "#alertes" would show the sign twice.
  [[nodiscard]] std::string deleteStreamMessage(std::string_view stream) const override {
    return "Tous les événements de « #" + std::string(stream) +
           " » seront définitivement supprimés.";
  }
  [[nodiscard]] std::string customizeDisplay() const override {
    return "Personnaliser l'affichage";
  }
  [[nodiscard]] std::string dashboardEmpty() const override {
    return "Votre tableau de bord est vide";
  }
  // The 15 is fixed in the text and not taken from a parameter, so if the period used to count
  // online users changes, this phrase must be edited with it. It starts in lower case because it
  // reads as the tail of a longer phrase.
  [[nodiscard]] std::string onlineUsersWindow() const override {
    return "au cours des 15 dernières minutes";
  }
  [[nodiscard]] std::string viewFullscreen() const override { return "Voir en plein écran"; }
  // This and mapOnlineWord() are lower-case fragments without a number, meant to stand beside
  // other text. The wording is plural whatever the count is.
  [[nodiscard]] std::string mapUsersWord() const override { return "utilisateurs"; }
  [[nodiscard]] std::string mapOnlineWord() const override { return "en ligne"; }
  [[nodiscard]] std::string noMetricsYet() const override {
    return "Aucune métrique pour l'instant";
  }
  [[nodiscard]] std::string updatedJustNow() const override { return "à l'instant"; }
  [[nodiscard]] std::string onboardingTitle() const override { return "Premiers pas"; }
  [[nodiscard]] std::string onboardingSubtitle() const override {
    return "Envoyez votre premier événement en quelques minutes.";
  }
  [[nodiscard]] std::string onboardingHide() const override { return "Masquer"; }
  // The seven days are part of the literal, so the title has to be changed by hand if the chart
  // covers another span.
  [[nodiscard]] std::string dashboardEvents7dTitle() const override {
    return "Événements – 7 derniers jours";
  }
  [[nodiscard]] std::string dashboardWorldMapTitle() const override {
    return "Utilisateurs par pays";
  }
  [[nodiscard]] std::string dashboardTopCountriesTitle() const override {
    return "Principaux pays";
  }
  [[nodiscard]] std::string dashboardOnlineUsersTitle() const override {
    return "Utilisateurs en ligne";
  }
  [[nodiscard]] std::string dashboardMetricWord() const override { return "Métrique"; }
  [[nodiscard]] std::string dashboardChartWord() const override { return "Graphique"; }
  [[nodiscard]] std::string searchUsersHint() const override {
    return "Rechercher des utilisateurs…";
  }
  [[nodiscard]] std::string noUsersYet() const override {
    return "Aucun utilisateur pour l'instant";
  }
  [[nodiscard]] std::string viewButton() const override { return "Voir"; }
  [[nodiscard]] std::string country() const override { return "Pays"; }
  [[nodiscard]] std::string created() const override { return "Créé"; }
  [[nodiscard]] std::string updated() const override { return "Mis à jour"; }
  // Same word as metadataHeader(), but in normal case; a change of term has to be made in both,
  // and in the two sentences saying that there is no metadata.
  [[nodiscard]] std::string metadataHeading() const override { return "Métadonnées"; }
  [[nodiscard]] std::string noMetadataForUser() const override {
    return "Aucune métadonnée pour cet utilisateur.";
  }
  [[nodiscard]] std::string activeStreams() const override { return "Streams actifs"; }
  [[nodiscard]] std::string recentEvents() const override { return "Événements récents"; }
  // Prints the number as given, with no conversion to larger units: 5 gives "il y a 5min" and 90
  // gives "il y a 90min". Choosing between minutes, hours and days is therefore up to the caller.
  // The abbreviated unit needs no plural form.
  [[nodiscard]] std::string updatedMinutesAgo(int minutes) const override {
    return "il y a " + std::to_string(minutes) + "min";
  }
  [[nodiscard]] std::string updatedHoursAgo(int hours) const override {
    return "il y a " + std::to_string(hours) + "h";
  }
  // The suffix is j for "jours", so 3 gives "il y a 3j"; the day abbreviation is the one that
  // differs from English.
  [[nodiscard]] std::string updatedDaysAgo(int days) const override {
    return "il y a " + std::to_string(days) + "j";
  }
  // Both parameters are int, so swapping them compiles without complaint. With 2 completed of 5
  // the result is "2 étape(s) sur 5 terminée(s)"; the bracketed endings cover singular and plural
  // without a branch.
  [[nodiscard]] std::string onboardingProgress(int completed, int total) const override {
    return std::to_string(completed) + " étape(s) sur " + std::to_string(total) + " terminée(s)";
  }
  [[nodiscard]] std::string streamEventCount(int count) const override {
    return std::to_string(count) + " événements";
  }
  [[nodiscard]] std::string moreNewEvents(int count) const override {
    // French uses the singular for zero as well as one, hence <= 1 and not == 1: 0 gives "0 nouvel
    // événement de plus", while 2 falls through to "2 nouveaux événements de plus". A negative
    // count would also take the singular.
    if (count <= 1) return std::to_string(count) + " nouvel événement de plus";
    return std::to_string(count) + " nouveaux événements de plus";
  }
  [[nodiscard]] std::string moreNotShown(std::size_t count) const override {
    return std::to_string(count) + " de plus non affichés";
  }
  // The a11y entries are separate from the visible labels even where the words match, as with
  // close(), which also returns "Fermer". Changing one leaves the other as it was.
  [[nodiscard]] std::string a11yClose() const override { return "Fermer"; }
  [[nodiscard]] std::string a11yBack() const override { return "Retour"; }
  [[nodiscard]] std::string a11yPrevious() const override { return "Précédent"; }
  [[nodiscard]] std::string a11yNext() const override { return "Suivant"; }
  [[nodiscard]] std::string a11yZoomIn() const override { return "Zoom avant"; }
  [[nodiscard]] std::string a11yZoomOut() const override { return "Zoom arrière"; }
  [[nodiscard]] std::string a11yRefresh() const override { return "Actualiser"; }
  [[nodiscard]] std::string a11yDismiss() const override { return "Ignorer"; }
  [[nodiscard]] std::string keyboardShortcuts() const override { return "Raccourcis clavier"; }
  [[nodiscard]] std::string shortcutsSections() const override { return "Sections"; }
  [[nodiscard]] std::string shortcutsInSection() const override { return "Dans une section"; }
  [[nodiscard]] std::string shortcutsWindow() const override { return "Fenêtre"; }
  [[nodiscard]] std::string shortcutSearchUsers() const override {
    return "Rechercher des utilisateurs";
  }
  [[nodiscard]] std::string shortcutRefresh() const override { return "Actualiser"; }
  [[nodiscard]] std::string shortcutClosePanel() const override {
    return "Fermer le panneau ou la boîte de dialogue ouverts";
  }
  [[nodiscard]] std::string shortcutCloseWindow() const override { return "Fermer la fenêtre"; }
  [[nodiscard]] std::string linkOpenFailedTitle() const override {
    return "Impossible d'ouvrir le lien";
  }
  // "Copiez-la" refers to the address that could not be opened, so the sentence only makes sense
  // where the user can see or copy that link; copyLink() holds the matching action label.
  [[nodiscard]] std::string linkOpenFailedMessage() const override {
    return "Aucun navigateur n'a pu ouvrir cette adresse. Copiez-la pour l'ouvrir vous-même.";
  }
  [[nodiscard]] std::string copyLink() const override { return "Copier le lien"; }
  [[nodiscard]] std::string close() const override { return "Fermer"; }
  [[nodiscard]] std::string stillRunningTitle() const override {
    return "Sorvane est toujours en cours d'exécution";
  }
  // The two adjacent literals are joined at compile time, so the space after "choisissez" is what
  // keeps it apart from "Quitter". The sentence quotes the menu entry word for word: if trayQuit()
  // is reworded, or the Ctrl+Q shortcut changes, this text must follow.
  [[nodiscard]] std::string stillRunningMessage() const override {
    return "Il continue de fonctionner dans la zone de notification. Pour quitter, choisissez "
           "Quitter dans le menu de son icône ou appuyez sur Ctrl+Q dans sa fenêtre.";
  }
  [[nodiscard]] std::string newEventsAbove(std::size_t count) const override {
    // The brackets around the conditional are required, since + binds tighter than <= and ?:, and
    // without them the line would not compile. Each suffix starts with a space because the number
    // goes directly before it: 1 gives "1 nouvel événement", 4 gives "4 nouveaux événements".
    return std::to_string(count) + (count <= 1 ? " nouvel événement" : " nouveaux événements");
  }
  [[nodiscard]] std::string menuOpen() const override { return "Ouvrir"; }
  [[nodiscard]] std::string menuCopyEventId() const override {
    return "Copier l'ID de l'événement";
  }
  // Unlike delete_(), this label ends in an ellipsis, the usual sign that a menu entry leads to a
  // further step before it acts.
  [[nodiscard]] std::string menuDeleteEvent() const override { return "Supprimer…"; }
  [[nodiscard]] std::string menuCopyUserId() const override {
    return "Copier l'ID de l'utilisateur";
  }
};

}  // namespace sorvane
