#pragma once

#include "l10n/app_localizations.h"

namespace sorvane {

class AppLocalizationsFr final : public AppLocalizations {
 public:
  AppLocalizationsFr() : AppLocalizations("fr") {}

  [[nodiscard]] std::string cancel() const override { return "Annuler"; }
  [[nodiscard]] std::string delete_() const override { return "Supprimer"; }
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
  [[nodiscard]] std::string organizationLabel() const override { return "Organisation :"; }
  [[nodiscard]] std::string keyColumn() const override { return "Clé"; }
  [[nodiscard]] std::string valueColumn() const override { return "Valeur"; }
  [[nodiscard]] std::string trayOpenApp() const override { return "Ouvrir Sorvane"; }
  [[nodiscard]] std::string trayMuteNotifications() const override {
    return "Couper les notifications";
  }
  [[nodiscard]] std::string trayCheckForUpdates() const override {
    return "Rechercher les mises à jour…";
  }
  [[nodiscard]] std::string trayQuit() const override { return "Quitter"; }
  [[nodiscard]] std::string upToDateTitle() const override { return "Vous êtes à jour"; }
  [[nodiscard]] std::string upToDateMessage(std::string_view version) const override {
    return "Sorvane " + std::string(version) + " est la dernière version.";
  }
};

}  // namespace sorvane
