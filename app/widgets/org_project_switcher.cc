#include "widgets/org_project_switcher.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config.h"
#include "core/liveness.h"
#include "l10n/app_localizations.h"
#include "open_in_browser.h"
#include "platform.h"
#include "providers/org_provider.h"
#include "theme/theme.h"
#include "ui/bounded_label.h"
#include "ui/list_focus.h"
#include "ui/navigator.h"
#include "ui/style_sheet.h"

namespace sorvane {

namespace {

using nlohmann::json;

constexpr char kNoName[] = "—";
constexpr char kModalStyle[] = "sv-workspace-modal";
// The frame's width, padding included, wherever the window leaves room.
constexpr int kMaxDialogWidth = 560;
// The check of a selected row: the text colour at 70 %.
constexpr const char* kCheckColor = palette::kCheckMark;

void addClass(Gtk::Widget& widget, const char* styleClass) {
  widget.get_style_context()->add_class(styleClass);
}

std::optional<std::string> textMember(const json& record, const char* key) {
  if (!record.is_object()) return std::nullopt;
  auto member = record.find(key);
  if (member == record.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

// An empty name is still a name: only a missing one takes a placeholder.
std::optional<std::string> nameOf(const json& record) { return textMember(record, "name"); }

// Names come from the service: one line, cut with an ellipsis.
void setName(Gtk::Label& label, const std::string& text) {
  setBoundedText(label, text, 1);
  label.set_xalign(0);
}

void closeIfTopmost(ViewContext& context, const Gtk::Widget& dialog) {
  if (context.navigator != nullptr && context.navigator->isTopmost(dialog)) {
    context.navigator->pop();
  }
}

class ModalHr : public Gtk::Separator {
 public:
  ModalHr() : Gtk::Separator(Gtk::ORIENTATION_HORIZONTAL) {
    addClass(*this, "sv-modal-hr");
    set_margin_bottom(20);
  }
};

class SelectorOptionTile : public Gtk::Button {
 public:
  SelectorOptionTile(const std::string& name, bool selected, const std::function<void()>& onTap) {
    set_name("selector-option");
    addClass(*this, "sv-selector-option");
    if (selected) addClass(*this, "sv-selected");
    set_margin_bottom(10);
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
    auto* label = Gtk::manage(new Gtk::Label());
    setName(*label, name);
    addClass(*label, "sv-selector-option-name");
    row->pack_start(*label, true, true);
    if (selected) {
      row->pack_start(
          *Gtk::manage(new TintedIcon(platform().asset("assets/icons/check.svg"), 16, kCheckColor)),
          false, false);
    }
    add(*row);
    get_accessible()->set_name(name);
    signal_clicked().connect(onTap);
  }
};

class SmallOutlineButton : public Gtk::Button {
 public:
  SmallOutlineButton(const std::string& label, const std::function<void()>& onTap)
      : Gtk::Button(label) {
    useStyleSheet("small_outline_button", StyleLayer::theme);
    addClass(*this, "sv-small-outline-button");
    set_valign(Gtk::ALIGN_CENTER);
    get_accessible()->set_name(label);
    signal_clicked().connect(onTap);
  }
};

class ModalTextLink : public Gtk::Button {
 public:
  ModalTextLink(const std::string& label, const std::function<void()>& onTap) : Gtk::Button(label) {
    addClass(*this, "sv-modal-text-link");
    set_valign(Gtk::ALIGN_CENTER);
    get_accessible()->set_name(label);
    signal_clicked().connect(onTap);
  }
};

// The white frame both dialogs share: a large title with a close button,
// then the body.
class WorkspaceModalShell : public Gtk::Box {
 public:
  WorkspaceModalShell(ViewContext& context, const std::string& title)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL), context_(context) {
    useStyleSheet("org_project_switcher", StyleLayer::theme);
    get_accessible()->set_name(title);
    get_accessible()->set_role(Atk::ROLE_DIALOG);

    auto* titleRow = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
    auto* titleLabel = Gtk::manage(new Gtk::Label(title));
    titleLabel->set_xalign(0);
    titleLabel->set_ellipsize(Pango::ELLIPSIZE_END);
    addClass(*titleLabel, "sv-workspace-modal-title");
    titleRow->pack_start(*titleLabel, true, true);
    const std::string closeName = context.localizations->a11yClose();
    auto* close = Gtk::manage(new Gtk::Button());
    close->set_name("close");
    addClass(*close, "sv-workspace-modal-close");
    close->set_size_request(32, 32);
    close->set_valign(Gtk::ALIGN_START);
    close->set_margin_top(4);
    close->add(*Gtk::manage(
        new TintedIcon(platform().asset("assets/icons/x-close.svg"), 18, palette::kMutedGrey)));
    close->set_tooltip_text(closeName);
    close->get_accessible()->set_name(closeName);
    close->signal_clicked().connect([this] { closeDialog(); });
    titleRow->pack_start(*close, false, false);
    pack_start(*titleRow, false, false);

    body_.set_margin_top(20);
    pack_start(body_, true, true);
  }

  Gtk::Box& body() { return body_; }

 protected:
  // As wide as the frame may be; the navigator narrows it on a small window,
  // down to what the content needs.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_width_vfunc(minimum, natural);
    const Gtk::Border margin = get_style_context()->get_margin(get_state_flags());
    natural = std::max(minimum, kMaxDialogWidth + margin.get_left() + margin.get_right());
  }

  // Closes this dialog; `this` is gone afterwards.
  void closeDialog() {
    if (context_.navigator != nullptr) context_.navigator->pop();
  }

  ViewContext& context_;

 private:
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL};
};

// What both selector dialogs share: the selection they change, the list of
// option rows, and the one switch that may run at a time.
class SelectorDialog : public WorkspaceModalShell {
 public:
  SelectorDialog(ViewContext& context, const std::string& title, std::shared_ptr<OrgProvider> orgs)
      : WorkspaceModalShell(context, title), orgs_(std::move(orgs)) {
    // Only the rows scroll, when the window is too low for all of them; the
    // heading and the links stay in view.
    scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller_.set_shadow_type(Gtk::SHADOW_NONE);
    scroller_.set_propagate_natural_height(true);
    scroller_.add(options_);
    // A row reached with the keyboard is scrolled into view.
    options_.set_focus_vadjustment(scroller_.get_vadjustment());
  }

  // Where the keyboard starts: the row of what is current.
  Gtk::Widget* selectedRow() { return selectedRow_; }

  // All options are in: they become one stop in the Tab order, on the row
  // of what is current (else the first), with the arrow keys between them.
  void optionsAdded() {
    focus_.setRows(std::move(focusable_));
    focusable_.clear();
    if (selectedRow_ != nullptr) focus_.setCurrent(selectedKey_);
  }

 protected:
  // Starts the one switch; a second click meanwhile does nothing. The dialog
  // closes once the choice is stored. A failure goes on to the debug output
  // and leaves the dialog open for another try; the user is not told.
  void startSwitch(std::string orgId, std::string projectId) {
    _switching = true;
    detach(runSwitch(orgs_, std::move(orgId), std::move(projectId)));
  }

  // The rows, for the dialog to place in its body.
  Gtk::Widget& optionList() { return scroller_; }
  void addOption(Gtk::Widget& row, bool selected) {
    options_.pack_start(row, false, false);
    // The rows are told apart by their place: the dialog never rebuilds them.
    focusable_.push_back({&row, std::to_string(focusable_.size())});
    if (selected && selectedRow_ == nullptr) {
      selectedRow_ = &row;
      selectedKey_ = focusable_.back().key;
    }
  }

  std::shared_ptr<OrgProvider> orgs_;
  bool _switching = false;

 private:
  Future<void> runSwitch(std::shared_ptr<OrgProvider> orgs, std::string orgId,
                         std::string projectId) {
    const LivenessToken alive = scope_.token();
    std::exception_ptr failure;
    try {
      co_await orgs->switchTo(std::move(orgId), std::move(projectId));
    } catch (...) {
      failure = std::current_exception();
    }
    if (alive) {
      _switching = false;
      if (!failure) closeIfTopmost(context_, *this);
    }
    if (failure) std::rethrow_exception(failure);
  }

  Gtk::ScrolledWindow scroller_;
  Gtk::Box options_{Gtk::ORIENTATION_VERTICAL};
  RovingFocus focus_{options_};
  std::vector<RovingFocus::Row> focusable_;
  Gtk::Widget* selectedRow_ = nullptr;
  std::string selectedKey_;
  RequestScope scope_;
};

class WorkspaceSelectorDialog : public SelectorDialog {
 public:
  WorkspaceSelectorDialog(ViewContext& context, std::shared_ptr<OrgProvider> orgs)
      : SelectorDialog(context, context.localizations->workspace(), std::move(orgs)),
        _selectedProjectId(orgs_->currentProjectId()) {
    set_name("workspace-dialog");
    build();
    show_all();
  }

 private:
  void build() {
    const AppLocalizations& l10n = *context_.localizations;
    Gtk::Box& column = body();
    column.pack_start(*Gtk::manage(new ModalHr()), false, false);

    auto* orgRow = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    auto* caption = Gtk::manage(new Gtk::Label(l10n.organizationLabel()));
    addClass(*caption, "sv-workspace-caption");
    orgRow->pack_start(*caption, false, false);
    const std::optional<json> org = orgs_->currentOrg();
    const std::optional<std::string> orgName = org ? nameOf(*org) : std::nullopt;
    auto* name = Gtk::manage(new Gtk::Label());
    name->set_name("organization-name");
    setName(*name, orgName.value_or(l10n.noOrganizationsFound()));
    addClass(*name, "sv-workspace-org-name");
    orgRow->pack_start(*name, true, true);
    auto* change = Gtk::manage(
        new SmallOutlineButton(l10n.changeOrganization(), [this] { changeOrganization(); }));
    change->set_name("change-organization");
    orgRow->pack_start(*change, false, false);
    column.pack_start(*orgRow, false, false);

    auto* rule = Gtk::manage(new ModalHr());
    rule->set_margin_top(20);
    column.pack_start(*rule, false, false);

    auto* headingRow = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
    headingRow->set_margin_bottom(30);
    auto* heading = Gtk::manage(new Gtk::Label(l10n.project()));
    heading->set_xalign(0);
    addClass(*heading, "sv-workspace-heading");
    headingRow->pack_start(*heading, true, true);
    auto* manageLink = Gtk::manage(
        new ModalTextLink(l10n.manageProjects(), [] { _launchSiteUrl("/my/projects"); }));
    manageLink->set_name("manage-projects");
    headingRow->pack_start(*manageLink, false, false);
    column.pack_start(*headingRow, false, false);

    json projects = json::array();
    if (org && org->is_object()) {
      auto member = org->find("projects");
      if (member != org->end() && member->is_array()) projects = *member;
    }
    for (const json& project : projects) {
      const std::optional<std::string> id = textMember(project, "id");
      const bool selected = id && id == _selectedProjectId;
      addOption(*Gtk::manage(new SelectorOptionTile(nameOf(project).value_or(kNoName), selected,
                                                    [this, id] { _openProject(id); })),
                selected);
    }
    column.pack_start(optionList(), true, true);
  }

  void _openProject(const std::optional<std::string>& projectId) {
    const std::optional<std::string> orgId = orgs_->currentOrgId();
    if (_switching || !orgId || !projectId) return;
    if (projectId == orgs_->currentProjectId()) {
      closeDialog();
      return;
    }
    startSwitch(*orgId, *projectId);
  }

  void changeOrganization() {
    ViewContext& context = context_;
    std::shared_ptr<OrgProvider> orgs = orgs_;
    // Only one dialog is ever open: this one goes first.
    closeDialog();
    detach(openOrgSwitchDialog(context, std::move(orgs)));
  }

  // Set once: the tick stays where it was while a switch runs.
  const std::optional<std::string> _selectedProjectId;
};

class OrganizationSwitchDialog : public SelectorDialog {
 public:
  OrganizationSwitchDialog(ViewContext& context, std::shared_ptr<OrgProvider> orgs)
      : SelectorDialog(context, context.localizations->organization(), std::move(orgs)),
        _selectedOrgId(orgs_->currentOrgId()) {
    set_name("organization-dialog");
    build();
    show_all();
  }

 private:
  void build() {
    const AppLocalizations& l10n = *context_.localizations;
    Gtk::Box& column = body();
    const std::vector<json> all = orgs_->allOrgs();
    if (all.empty()) {
      auto* none = Gtk::manage(new Gtk::Label(l10n.noOrganizationsFound()));
      none->set_name("no-organizations");
      none->set_xalign(0);
      addClass(*none, "sv-workspace-empty");
      column.pack_start(*none, false, false);
    }
    for (const json& org : all) {
      const std::optional<std::string> id = textMember(org, "id");
      const bool selected = id && id == _selectedOrgId;
      addOption(*Gtk::manage(new SelectorOptionTile(nameOf(org).value_or(kNoName), selected,
                                                    [this, org] { _openOrganization(org); })),
                selected);
    }
    column.pack_start(optionList(), true, true);
    auto* create = Gtk::manage(new ModalTextLink(
        l10n.newOrganization(), [] { _launchSiteUrl("/my/organization/create"); }));
    create->set_name("new-organization");
    create->set_halign(Gtk::ALIGN_END);
    create->set_margin_top(20);
    column.pack_start(*create, false, false);
  }

  void _openOrganization(const json& organization) {
    const std::optional<std::string> id = textMember(organization, "id");
    if (_switching || !id) return;
    if (id == orgs_->currentOrgId()) {
      closeDialog();
      return;
    }
    auto projects = organization.find("projects");
    if (projects == organization.end() || !projects->is_array() || projects->empty()) return;
    // A first project without an id names nothing to switch to.
    const std::optional<std::string> projectId = textMember(projects->front(), "id");
    if (!projectId) return;
    startSwitch(*id, *projectId);
  }

  const std::optional<std::string> _selectedOrgId;
};

template <typename Dialog>
Future<void> openDialog(ViewContext& context, std::shared_ptr<OrgProvider> orgs) {
  if (context.navigator == nullptr || !orgs) return Future<void>::ready();
  auto dialog = std::make_unique<Dialog>(context, std::move(orgs));
  Dialog& shown = *dialog;
  shown.optionsAdded();
  Future<void> closed = context.navigator->showDialog(std::move(dialog), true, kModalStyle);
  if (Gtk::Widget* row = shown.selectedRow()) row->grab_focus();
  return closed;
}

}  // namespace

OrgProjectSwitcher::OrgProjectSwitcher(ViewContext& context)
    : context_(context),
      orgs_(context.orgProvider ? context.orgProvider() : nullptr),
      chevron_(platform().asset("assets/icons/chevron-selector-vertical.svg"), 18,
               palette::kMutedGrey) {
  set_name("org-project-switcher");
  useStyleSheet("org_project_switcher", StyleLayer::theme);
  addClass(*this, "sv-org-project-switcher");
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  caption_.set_text(context.localizations->project());
  caption_.set_xalign(0);
  addClass(caption_, "sv-switcher-caption");
  texts->pack_start(caption_, false, false);
  addClass(name_, "sv-switcher-project");
  texts->pack_start(name_, false, false);
  row->pack_start(*texts, true, true);
  row->pack_start(chevron_, false, false);
  add(*row);
  signal_clicked().connect([this] {
    if (orgs_) detach(_openWorkspaceDialog(context_, orgs_));
  });
  if (orgs_) subscription_ = orgs_->addListener([this] { rebuild(); });
  rebuild();
  show_all();
}

OrgProjectSwitcher::~OrgProjectSwitcher() = default;

void OrgProjectSwitcher::rebuild() {
  const std::optional<json> project = orgs_ ? orgs_->currentProject() : std::nullopt;
  const std::string name = (project ? nameOf(*project) : std::nullopt).value_or(kNoName);
  setName(name_, name);
  get_accessible()->set_name(caption_.get_text() + ", " + name);
}

Future<void> _openWorkspaceDialog(ViewContext& context, std::shared_ptr<OrgProvider> orgs) {
  return openDialog<WorkspaceSelectorDialog>(context, std::move(orgs));
}

Future<void> openOrgSwitchDialog(ViewContext& context, std::shared_ptr<OrgProvider> orgs) {
  return openDialog<OrganizationSwitchDialog>(context, std::move(orgs));
}

void _launchSiteUrl(std::string_view path) { detach(openInBrowser(prodSiteUrl(path))); }

}  // namespace sorvane
