// The first-steps guide at the top of a new project's dashboard: progress
// through the steps and a card per step, with links into the web site and a
// button that copies the project identifier. Its content comes from the
// service with the dashboard's figures; the app only lays it out.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/future.h"
#include "core/liveness.h"
#include "models/record_fields.h"
#include "ui/tinted_icon.h"
#include "widgets/sv_square_icon_button.h"

namespace sorvane {

class AppLocalizations;

namespace detail {

// The icon asset a step names, for the icons this client ships; none for
// any other name, so text from the service never becomes an arbitrary path.
std::optional<std::string> stepIconAsset(const std::string& name);

// The web address an action step links to.
std::string _stepUrl(const Json& step);

// One step card: icon, title, description and, at its bottom, the copy row
// of the project identifier or the step's link.
class StepCard : public Gtk::Box {
 public:
  StepCard(const AppLocalizations& localizations, Json step, const std::string& projectId,
           std::function<void()> onCopy);

  // Shows the identifier as just copied (green check) or not.
  void setCopied(bool copied);

  [[nodiscard]] bool isProjectIdStep() const { return projectIdStep_; }
  [[nodiscard]] bool complete() const { return complete_; }
  [[nodiscard]] TintedIcon* icon() const { return icon_; }
  [[nodiscard]] Gtk::Label& title() { return title_; }
  [[nodiscard]] SvSquareIconButton* copyButton() const { return copyButton_; }
  // The icon itself as a button; the "project_id" step's only.
  [[nodiscard]] Gtk::Button* iconButton() const { return iconButton_; }
  [[nodiscard]] Gtk::Button* link() const { return link_; }

 private:
  Json step_;
  bool projectIdStep_ = false;
  bool complete_ = false;
  TintedIcon* icon_ = nullptr;
  Gtk::Button* iconButton_ = nullptr;
  Gtk::Label title_;
  SvSquareIconButton* copyButton_ = nullptr;
  Gtk::Button* link_ = nullptr;
};

}  // namespace detail

class OnboardingCard : public Gtk::Box {
 public:
  static constexpr std::chrono::milliseconds kCopiedDuration{2000};

  struct Options {
    // "" when there is no project.
    std::string projectId;
    // The guide's content; none shows 0 of 4 steps and no cards.
    std::optional<Json> onboarding;
    std::function<void()> onHide;
  };

  OnboardingCard(const AppLocalizations& localizations, Options options);

  // Copies the project identifier to the clipboard and shows it as copied
  // for two seconds.
  Future<void> _copyId();

  [[nodiscard]] bool copied() const { return _copied; }
  [[nodiscard]] Gtk::ProgressBar& progressBar() { return progress_; }
  [[nodiscard]] Gtk::Label& progressText() { return progressText_; }
  [[nodiscard]] SvSquareIconButton& hideButton() { return *hide_; }
  // The step cards, setup steps first.
  [[nodiscard]] const std::vector<detail::StepCard*>& stepCards() const { return cards_; }

 private:
  void rebuild();
  Gtk::Box* stepRow(const AppLocalizations& localizations, const Json& steps);

  Options options_;
  bool _copied = false;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL};
  SvSquareIconButton* hide_ = nullptr;
  Gtk::ProgressBar progress_;
  Gtk::Label progressText_;
  std::vector<detail::StepCard*> cards_;
  RequestScope scope_;
};

}  // namespace sorvane
