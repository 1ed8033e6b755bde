#pragma once

#include "l10n/app_localizations.h"

namespace sorvane {

class AppLocalizationsEs final : public AppLocalizations {
 public:
  AppLocalizationsEs() : AppLocalizations("es") {}

  [[nodiscard]] std::string cancel() const override { return "Cancelar"; }
  [[nodiscard]] std::string delete_() const override { return "Eliminar"; }
  [[nodiscard]] std::string retry() const override { return "Reintentar"; }
  [[nodiscard]] std::string somethingWentWrongTapToRetry() const override {
    return "Algo salió mal. Toca para reintentar.";
  }
  [[nodiscard]] std::string copy() const override { return "Copiar"; }
  [[nodiscard]] std::string loadMore() const override { return "Cargar más"; }
  [[nodiscard]] std::string changeOrganization() const override { return "Cambiar organización"; }
  [[nodiscard]] std::string settings() const override { return "Ajustes"; }
  [[nodiscard]] std::string openDocumentation() const override { return "Abrir documentación"; }
  [[nodiscard]] std::string noEventsYet() const override { return "Aún no hay eventos."; }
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
  [[nodiscard]] std::string trayQuit() const override { return "Salir"; }
  [[nodiscard]] std::string upToDateTitle() const override { return "Estás al día"; }
  [[nodiscard]] std::string upToDateMessage(std::string_view version) const override {
    return "Sorvane " + std::string(version) + " es la última versión.";
  }
};

}  // namespace sorvane
