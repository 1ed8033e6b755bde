// One event in full, in the panel at the right edge of the events feed and of
// the users screen: its stream, icon, markdown content, date and pictures,
// its neighbours in its chain, its metadata and the end user it concerns.
// The host owns the panel's place and what closing, deleting and opening
// mean; the panel only calls the actions it is given.
//
// The host rebuilds the panel with reconfigure(): a refreshed copy of the
// same event (the pictures' polling) updates the view in place, another
// event also loads that event's chain neighbours anew. Answers that arrive
// for an event the panel no longer shows are dropped.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/future.h"
#include "core/liveness.h"
#include "core/newest_wins.h"
#include "models/event_model.h"
#include "screens/events/event_chain.h"
#include "services/event_service.h"
#include "ui/markdown_view.h"
#include "ui/tinted_icon.h"
#include "ui/view_context.h"

namespace sorvane {

class ImagesGrid;
class MetadataTable;

namespace detail {

// The end user of an event: the name when there is one (fetched from the
// service when the event names the user only by identifiers), else the
// customer's identifier in monospace. With the service's identifier of the
// user it opens the user's page.
class UserCard : public PressableBox {
 public:
  struct Config {
    std::optional<std::string> userUuid;
    std::optional<std::string> displayAs;
    std::string userId;
    // The selection's query, for the name's request.
    std::string queryParams;
    // Empty: a click does nothing.
    std::function<void(const std::string&)> onOpenUser;
  };

  explicit UserCard(ViewContext& context);

  void configure(Config config);

  Gtk::Label& nameLabel() { return name_; }
  [[nodiscard]] bool showsChevron() const { return chevron_.get_visible(); }
  [[nodiscard]] const std::optional<std::string>& loadedDisplayAs() const {
    return _loadedDisplayAs;
  }

 private:
  Future<void> load(NewestWins::Turn turn, std::string userUuid);
  void rebuild();

  ViewContext& context_;
  Config config_;
  bool configured_ = false;
  std::optional<std::string> _loadedDisplayAs;
  Gtk::Box badge_{Gtk::ORIENTATION_VERTICAL};
  TintedIcon icon_;
  Gtk::Label name_;
  TintedIcon chevron_;
  // Only the name asked for the user shown may land. Last, so it goes
  // first: nothing started here touches the card after.
  NewestWins nameLoad_;
};

}  // namespace detail

class EventDetailPanel : public Gtk::Box {
 public:
  struct Config {
    EventModel event;
    std::shared_ptr<const EventService> eventService;
    // The selection's query as the host read it, for the panel's requests.
    std::string queryParams;
    std::function<void()> onClose;
    // Empty: no delete button.
    std::function<void()> onDelete;
    // Opened from an end user's page: a back arrow, and no delete button.
    bool fromUser = false;
    // Called with the event chosen in the chain dialog.
    std::function<void(const EventModel&)> onOpenEvent;
    // Called with the service's identifier of the end user; empty: none.
    std::function<void(const std::string&)> onOpenUser;
  };

  EventDetailPanel(ViewContext& context, Config config);
  ~EventDetailPanel() override;
  EventDetailPanel(const EventDetailPanel&) = delete;
  EventDetailPanel& operator=(const EventDetailPanel&) = delete;

  void reconfigure(Config config);

  // Opens the chain dialog for the event `id` and hands the event chosen
  // there to onOpenEvent.
  Future<void> _openChainDialog(std::string id);

  // What tests and assistive technology reach.
  [[nodiscard]] const EventModel& event() const { return config_.event; }
  // The neighbours, once loaded with at least one.
  [[nodiscard]] const std::optional<EventContext>& chainContext() const { return _context; }
  Gtk::Label& titleLabel() { return title_; }
  // Hidden while there is no delete action or the panel came from a user.
  Gtk::Button& deleteButton() { return delete_; }
  Gtk::Button& closeButton() { return close_; }
  TintedIcon& closeIcon() { return closeIcon_; }
  Gtk::Label& streamChip() { return stream_; }
  EmojiBadge& iconBadge() { return icon_; }
  // Hidden when the event has no content.
  Gtk::Widget& contentRow() { return *contentRow_; }
  MarkdownView& content() { return content_; }
  Gtk::Label& dateValue() { return date_; }
  // Hidden when the event has no pictures.
  Gtk::Widget& imagesRow() { return *imagesRow_; }
  Gtk::Label& imagesLabel() { return imagesLabel_; }
  ImagesGrid& imagesGrid() { return *images_; }
  // None while no neighbour is known.
  ChainSection* chainSection();
  // None while the metadata is empty.
  MetadataTable* metadataTable() { return metadataTable_; }
  Gtk::Label& noMetadataLabel() { return noMetadata_; }
  Gtk::Label& noUserLabel() { return noUser_; }
  // Hidden while the event names no user.
  detail::UserCard& userCard() { return *userCard_; }

 private:
  void buildHeader();
  void buildBody();
  void rebuild();
  void showImages(bool updateGrid);
  void rebuildMetadata();
  void _loadContext();
  Future<void> loadContext(NewestWins::Turn turn, std::string id);

  ViewContext& context_;
  Config config_;
  std::optional<EventContext> _context;

  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Label title_;
  Gtk::Button delete_;
  TintedIcon deleteIcon_;
  Gtk::Button close_;
  TintedIcon closeIcon_;

  Gtk::ScrolledWindow scroller_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box fields_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label stream_;
  EmojiBadge icon_;
  Gtk::Widget* contentRow_ = nullptr;
  MarkdownView content_;
  std::optional<std::string> shownContent_;
  Gtk::Label date_;
  Gtk::Widget* imagesRow_ = nullptr;
  Gtk::Label imagesLabel_;
  ImagesGrid* images_ = nullptr;
  Gtk::Box chainSlot_{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<ChainSection> chain_;
  Gtk::Box metadataSlot_{Gtk::ORIENTATION_VERTICAL};
  MetadataTable* metadataTable_ = nullptr;
  // The metadata the table shows, to rebuild it only when it changed.
  std::optional<Json> shownMetadata_;
  Gtk::Label noMetadata_;
  Gtk::Label noUser_;
  detail::UserCard* userCard_ = nullptr;
  // Only the context asked for the event shown may land.
  NewestWins contextLoad_;
  RequestScope scope_;
};

}  // namespace sorvane
