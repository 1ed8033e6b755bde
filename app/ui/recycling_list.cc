#include "ui/recycling_list.h"

#include <atk/atk.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "ui/style_sheet.h"

namespace sorvane::detail {

// What a row's accessible object needs of the row widget it stands for.
class RecyclingRow;
const char* rowAccessibleName(RecyclingRow& row);
bool rowAccessibleActivate(RecyclingRow& row);
void rowAccessibleCreated(RecyclingRow& row, AtkObject* accessible);
RecyclingRow* rowOfWidget(GtkWidget* widget);

}  // namespace sorvane::detail

// A row's accessible object: a list item named by the record it shows, with
// a "click" action. The name is asked of the row only when read, so that
// binding rows costs nothing while no assistive technology is listening.
extern "C" {
struct SvRecyclingRowAccessible {
  GtkContainerAccessible parent;
};
struct SvRecyclingRowAccessibleClass {
  GtkContainerAccessibleClass parent_class;
};
}

static void sv_recycling_row_accessible_action_init(AtkActionIface* iface);

// NOLINTNEXTLINE(bugprone-*)
G_DEFINE_TYPE_WITH_CODE(SvRecyclingRowAccessible, sv_recycling_row_accessible,
                        GTK_TYPE_CONTAINER_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION,
                                              sv_recycling_row_accessible_action_init))

static sorvane::detail::RecyclingRow* sv_recycling_row_accessible_row(gpointer accessible) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
  return widget != nullptr ? sorvane::detail::rowOfWidget(widget) : nullptr;
}

static void sv_recycling_row_accessible_initialize(AtkObject* object, gpointer data) {
  ATK_OBJECT_CLASS(sv_recycling_row_accessible_parent_class)->initialize(object, data);
  object->role = ATK_ROLE_LIST_ITEM;
  if (auto* row = sorvane::detail::rowOfWidget(GTK_WIDGET(data))) {
    sorvane::detail::rowAccessibleCreated(*row, object);
  }
}

static const gchar* sv_recycling_row_accessible_get_name(AtkObject* object) {
  auto* row = sv_recycling_row_accessible_row(object);
  return row != nullptr ? sorvane::detail::rowAccessibleName(*row) : nullptr;
}

static void sv_recycling_row_accessible_class_init(SvRecyclingRowAccessibleClass* klass) {
  AtkObjectClass* object = ATK_OBJECT_CLASS(klass);
  object->initialize = sv_recycling_row_accessible_initialize;
  object->get_name = sv_recycling_row_accessible_get_name;
}

static void sv_recycling_row_accessible_init(SvRecyclingRowAccessible* /*accessible*/) {}

static gint sv_recycling_row_accessible_n_actions(AtkAction* /*action*/) { return 1; }

static gboolean sv_recycling_row_accessible_do_action(AtkAction* action, gint index) {
  auto* row = sv_recycling_row_accessible_row(action);
  if (index != 0 || row == nullptr) return FALSE;
  return sorvane::detail::rowAccessibleActivate(*row) ? TRUE : FALSE;
}

static const gchar* sv_recycling_row_accessible_action_name(AtkAction* /*action*/, gint index) {
  return index == 0 ? "click" : nullptr;
}

static void sv_recycling_row_accessible_action_init(AtkActionIface* iface) {
  iface->get_n_actions = sv_recycling_row_accessible_n_actions;
  iface->do_action = sv_recycling_row_accessible_do_action;
  iface->get_name = sv_recycling_row_accessible_action_name;
}

namespace sorvane {

namespace {

constexpr const char* kRowKey = "sv-recycling-row";

bool isUnmodified(const GdkEventKey* event) {
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  return (modifiers & ~static_cast<guint>(GDK_SHIFT_MASK)) == 0;
}

}  // namespace

namespace detail {

// The list's own frame around each caller's row: it takes the focus, the
// keys and the clicks, and stands for the row to assistive technology.
class RecyclingRow : public Gtk::EventBox {
 public:
  RecyclingRow(RecyclingList& list, Gtk::Widget& content)
      : Glib::ObjectBase("SvRecyclingRow"), list_(&list), content_(&content) {
    static const bool accessibleTypeSet = [this] {
      gtk_widget_class_set_accessible_type(GTK_WIDGET_GET_CLASS(gobj()),
                                           sv_recycling_row_accessible_get_type());
      return true;
    }();
    (void)accessibleTypeSet;
    g_object_set_data(G_OBJECT(gobj()), kRowKey, this);
    set_visible_window(false);
    set_can_focus(true);
    get_style_context()->add_class(RecyclingList::kRowClass);
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON_MOTION_MASK |
               Gdk::TOUCH_MASK | Gdk::KEY_PRESS_MASK | Gdk::ENTER_NOTIFY_MASK |
               Gdk::LEAVE_NOTIFY_MASK);
    add(content);
    content.show_all();

    // A click is a press and release that never travelled past the
    // desktop's drag threshold; anything further is a drag (a pull or a
    // scroll), which belongs to someone else. A sequence another gesture
    // claims is canceled here, and is no click either.
    drag_ = Gtk::GestureDrag::create(*this);
    drag_->set_button(GDK_BUTTON_PRIMARY);
    drag_->set_touch_only(false);
    drag_->signal_drag_begin().connect([this](double, double) {
      pressed_ = bound_;
      moved_ = false;
      pressIndex_ = index_;
    });
    drag_->signal_drag_update().connect([this](double dx, double dy) {
      if (!moved_ && drag_check_threshold(0, 0, static_cast<int>(dx), static_cast<int>(dy))) {
        moved_ = true;
      }
    });
    drag_->signal_drag_end().connect([this](double, double) {
      const bool click = pressed_ && !moved_ && bound_ && index_ == pressIndex_;
      pressed_ = false;
      if (click && list_ != nullptr) list_->rowClicked(index_);
    });
    drag_->signal_cancel().connect([this](GdkEventSequence*) { pressed_ = false; });

    // The Menu key and Shift+F10, through the toolkit's own key binding.
    signal_popup_menu().connect([this] {
      if (list_ == nullptr || !bound_) return false;
      list_->rowMenu(index_, nullptr);
      return true;
    });
  }

  const char* accessibleName() {
    if (nameStale_) {
      name_ = bound_ && list_ != nullptr ? list_->accessibleTextOf(index_) : std::string();
      nameStale_ = false;
    }
    return name_.c_str();
  }

  // The accessible "click": only a row showing a record does something.
  bool activate() {
    if (list_ == nullptr || !bound_ || !get_visible()) return false;
    list_->activateRow(index_);
    return true;
  }

  void nameChanged() {
    nameStale_ = true;
    if (accessible_ != nullptr) g_object_notify(G_OBJECT(accessible_), "accessible-name");
  }

  RecyclingList* list_;
  Gtk::Widget* content_;
  std::size_t index_ = 0;
  bool bound_ = false;
  // Where the row was last placed, so that an unchanged row is not moved.
  int x_ = -1;
  int y_ = -1;
  int width_ = -1;
  int height_ = -1;
  AtkObject* accessible_ = nullptr;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const bool handled = Gtk::EventBox::on_draw(cr);
    if (has_visible_focus()) {
      get_style_context()->render_focus(cr, 0, 0, get_allocated_width(), get_allocated_height());
    }
    return handled;
  }

  bool on_key_press_event(GdkEventKey* event) override {
    if (list_ != nullptr && bound_ && list_->rowKey(index_, event)) return true;
    return Gtk::EventBox::on_key_press_event(event);
  }

  bool on_button_press_event(GdkEventButton* event) override {
    if (event->type == GDK_BUTTON_PRESS && list_ != nullptr && bound_ &&
        gdk_event_triggers_context_menu(reinterpret_cast<GdkEvent*>(event)) != FALSE) {
      list_->rowMenu(index_, reinterpret_cast<GdkEvent*>(event));
      return true;
    }
    return Gtk::EventBox::on_button_press_event(event);
  }

  // The row under the pointer is :hover, as a button is, for the caller's
  // style to follow (".sv-recycling-row:hover .my-row").
  bool on_enter_notify_event(GdkEventCrossing* event) override {
    set_state_flags(Gtk::STATE_FLAG_PRELIGHT, false);
    return Gtk::EventBox::on_enter_notify_event(event);
  }
  bool on_leave_notify_event(GdkEventCrossing* event) override {
    if (event->detail != GDK_NOTIFY_INFERIOR) unset_state_flags(Gtk::STATE_FLAG_PRELIGHT);
    return Gtk::EventBox::on_leave_notify_event(event);
  }

 private:
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  bool pressed_ = false;
  bool moved_ = false;
  std::size_t pressIndex_ = 0;
  std::string name_;
  bool nameStale_ = true;
};

const char* rowAccessibleName(RecyclingRow& row) { return row.accessibleName(); }

bool rowAccessibleActivate(RecyclingRow& row) { return row.activate(); }

void rowAccessibleCreated(RecyclingRow& row, AtkObject* accessible) {
  row.accessible_ = accessible;
}

RecyclingRow* rowOfWidget(GtkWidget* widget) {
  return static_cast<RecyclingRow*>(g_object_get_data(G_OBJECT(widget), kRowKey));
}

// The scrollable content: as high as all rows together, holding widgets
// only for the rows near the view. It is the list to assistive technology.
class RecyclingCanvas : public Gtk::Layout {
 public:
  explicit RecyclingCanvas(RecyclingList& list)
      : Glib::ObjectBase("SvRecyclingCanvas"), list_(&list) {
    static const bool roleSet = [this] {
      gtk_widget_class_set_accessible_role(GTK_WIDGET_GET_CLASS(gobj()), ATK_ROLE_LIST);
      return true;
    }();
    (void)roleSet;
    // A press between rows reaches the pull-to-refresh frame around the list.
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON_MOTION_MASK |
               Gdk::TOUCH_MASK);
  }

  RecyclingList* list_;

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override {
    // Before the layout allocates its children, so that rows placed for the
    // new size are allocated in this same pass.
    if (list_ != nullptr) list_->allocateCanvas(allocation.get_width(), allocation.get_height());
    Gtk::Layout::on_size_allocate(allocation);
  }

  bool on_focus(Gtk::DirectionType direction) override {
    return list_ != nullptr && list_->canvasFocus(direction);
  }

  void on_set_focus_child(Gtk::Widget* child) override {
    Gtk::Layout::on_set_focus_child(child);
    if (list_ == nullptr || child == nullptr) return;
    if (auto* row = rowOfWidget(child->gobj()); row != nullptr && row->bound_) {
      list_->rowFocused(row->index_);
    }
  }
};

}  // namespace detail

using detail::RecyclingRow;

RecyclingList::RecyclingList(Delegate delegate)
    : delegate_(std::move(delegate)), canvas_(Gtk::make_managed<detail::RecyclingCanvas>(*this)) {
  useStyleSheet("recycling_list");
  // The rows take the focus, never the frame around them: an empty list is
  // no stop in the Tab order.
  set_can_focus(false);
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  add(*canvas_);
  canvas_->show();
  valueConnection_ =
      get_vadjustment()->signal_value_changed().connect([this] { updateBinding(false); });
  // In the capture phase, so crossings between the rows and the canvas are
  // seen as well: each leave is followed by the enter of where it went.
  motion_ = GRef<GtkEventController>::adopt(gtk_event_controller_motion_new(GTK_WIDGET(gobj())));
  gtk_event_controller_set_propagation_phase(motion_.get(), GTK_PHASE_CAPTURE);
  const auto inside = +[](GtkEventControllerMotion*, double, double, gpointer list) {
    static_cast<RecyclingList*>(list)->pointerInside_ = true;
  };
  g_signal_connect(motion_.get(), "enter", G_CALLBACK(inside), this);
  g_signal_connect(motion_.get(), "motion", G_CALLBACK(inside), this);
  g_signal_connect(motion_.get(), "leave",
                   G_CALLBACK(+[](GtkEventControllerMotion*, gpointer list) {
                     static_cast<RecyclingList*>(list)->pointerInside_ = false;
                   }),
                   this);
}

RecyclingList::~RecyclingList() {
  g_signal_handlers_disconnect_by_data(motion_.get(), this);
  valueConnection_.disconnect();
  footerShown_.disconnect();
  footerHidden_.disconnect();
  // The canvas and the rows outlive this part of the list by a moment.
  canvas_->list_ = nullptr;
  for (auto* row : rows_) row->list_ = nullptr;
}

Gtk::Layout& RecyclingList::canvas() { return *canvas_; }

int RecyclingList::contentWidth() const {
  int width = std::max(0, width_ - padding_.left - padding_.right);
  if (maxContentWidth_ > 0) width = std::min(width, maxContentWidth_);
  return width;
}

int RecyclingList::contentLeft() const {
  if (contentAlign_ == Gtk::ALIGN_START) return padding_.left;
  const int available = std::max(0, width_ - padding_.left - padding_.right);
  return padding_.left + (available - contentWidth()) / 2;
}

int RecyclingList::heightOf(std::size_t index) const {
  return static_cast<int>(offsets_[index + 1] - offsets_[index] - spacing_);
}

int RecyclingList::rowHeightAt(std::size_t index) const {
  return index < count_ ? heightOf(index) : 0;
}

std::int64_t RecyclingList::rowTop(std::size_t index) const {
  return padding_.top + offsets_[std::min(index, count_)];
}

std::int64_t RecyclingList::rowsEnd() const {
  return count_ == 0 ? 0 : offsets_[count_] - spacing_;
}

std::int64_t RecyclingList::contentHeight() const {
  std::int64_t height = padding_.top + rowsEnd() + padding_.bottom;
  if (footerHeight_ > 0) height += (count_ > 0 ? spacing_ : 0) + footerHeight_;
  return height;
}

std::size_t RecyclingList::indexAt(double y) const {
  if (count_ == 0) return 0;
  // The first row whose bottom (its next offset less the spacing) is below y.
  const auto limit = static_cast<std::int64_t>(std::floor(y)) + spacing_;
  const auto first = offsets_.begin() + 1;
  const auto found = std::upper_bound(first, first + static_cast<std::ptrdiff_t>(count_), limit);
  return std::min(static_cast<std::size_t>(found - first), count_ - 1);
}

Gtk::Widget* RecyclingList::rowWidget(std::size_t index) const {
  const auto found = bound_.find(index);
  return found == bound_.end() ? nullptr : found->second->content_;
}

void RecyclingList::computeOffsets(std::size_t from) {
  offsets_.resize(count_ + 1);
  const int width = contentWidth();
  for (std::size_t i = from; i < count_; ++i) {
    // Heights are asked for only once there is a width to ask at.
    const int height =
        width_ > 0 && delegate_.rowHeight ? std::max(0, delegate_.rowHeight(i, width)) : 0;
    offsets_[i + 1] = offsets_[i] + height + spacing_;
  }
}

void RecyclingList::resizeCanvas() {
  const auto height = std::clamp<std::int64_t>(contentHeight(), 1, std::numeric_limits<int>::max());
  canvas_->set_size(static_cast<guint>(std::max(width_, 1)), static_cast<guint>(height));
}

bool RecyclingList::placeFooter() {
  const int before = footerHeight_;
  if (footer_ == nullptr || !footer_->get_visible()) {
    footerHeight_ = 0;
    return footerHeight_ != before;
  }
  const int available = contentWidth();
  int width = available;
  int x = contentLeft();
  const Gtk::Align align = footer_->get_halign();
  if (align == Gtk::ALIGN_FILL) {
    footer_->set_size_request(width, -1);
  } else {
    // The layout gives a child its minimum size: an aligned footer keeps
    // its own, within the column.
    footer_->set_size_request(-1, -1);
    int minimum = 0;
    int natural = 0;
    footer_->get_preferred_width(minimum, natural);
    width = std::min(minimum, available);
    if (align == Gtk::ALIGN_CENTER) {
      x += (available - width) / 2;
    } else if (align == Gtk::ALIGN_END) {
      x += available - width;
    }
  }
  int minimum = 0;
  int natural = 0;
  footer_->get_preferred_height_for_width(width, minimum, natural);
  footerHeight_ = minimum;
  const auto y = static_cast<int>(padding_.top + (count_ > 0 ? offsets_[count_] : 0));
  if (x != footerX_ || y != footerY_) {
    footerX_ = x;
    footerY_ = y;
    canvas_->move(*footer_, x, y);
  }
  return footerHeight_ != before;
}

void RecyclingList::placeRow(RecyclingRow& row) {
  const int width = contentWidth();
  const int height = heightOf(row.index_);
  if (width != row.width_ || height != row.height_) {
    row.width_ = width;
    row.height_ = height;
    row.set_size_request(width, height);
  }
  const int x = contentLeft();
  const auto y = static_cast<int>(rowTop(row.index_));
  if (x != row.x_ || y != row.y_) {
    row.x_ = x;
    row.y_ = y;
    canvas_->move(row, x, y);
  }
}

void RecyclingList::relayout() {
  // The row at the top of the view stays there, as far as it can.
  const auto adjustment = get_vadjustment();
  const double value = adjustment->get_value();
  std::optional<std::size_t> anchor;
  double intoAnchor = 0;
  if (count_ > 0 && value > 0) {
    anchor = indexAt(value - padding_.top);
    intoAnchor = value - static_cast<double>(rowTop(*anchor));
  }
  computeOffsets(0);
  placeFooter();
  resizeCanvas();
  for (auto& [index, row] : bound_) placeRow(*row);
  if (anchor) {
    const double height = heightOf(*anchor) + spacing_;
    valueConnection_.block();
    adjustment->set_value(static_cast<double>(rowTop(*anchor)) + std::min(intoAnchor, height));
    valueConnection_.unblock();
  }
  boundFirst_ = 1;
  boundLast_ = 0;
  updateBinding(false);
}

bool RecyclingList::inView(std::size_t index) const {
  if (index >= count_) return false;
  const double value = get_vadjustment()->get_value();
  const auto top = static_cast<double>(rowTop(index));
  return top < value + viewHeight_ && top + heightOf(index) > value;
}

void RecyclingList::updateBinding(bool rebindAll) {
  if (width_ <= 0 || count_ == 0) {
    for (auto& [index, row] : bound_) spare_.push_back(row);
    bound_.clear();
  } else {
    // One screen above and below the view is ready before it scrolls in.
    const double value = get_vadjustment()->get_value() - padding_.top;
    const double margin = std::max(viewHeight_, 1);
    const std::size_t first = indexAt(value - margin);
    const std::size_t last = indexAt(value + viewHeight_ + margin);
    if (!rebindAll && first == boundFirst_ && last == boundLast_ && focused_ == boundFocus_) {
      return;
    }
    boundFirst_ = first;
    boundLast_ = last;
    boundFocus_ = focused_;
    const auto wanted = [&](std::size_t index) {
      return (index >= first && index <= last) || (focused_ && *focused_ == index);
    };
    for (auto it = bound_.begin(); it != bound_.end();) {
      if (wanted(it->first)) {
        ++it;
      } else {
        spare_.push_back(it->second);
        it = bound_.erase(it);
      }
    }
    const auto present = [&](std::size_t index) {
      const auto found = bound_.find(index);
      if (found != bound_.end()) {
        if (rebindAll) {
          bind(*found->second, index);
        } else {
          placeRow(*found->second);
        }
        return;
      }
      RecyclingRow* row = nullptr;
      if (!spare_.empty()) {
        row = spare_.back();
        spare_.pop_back();
      } else {
        Gtk::Widget* content = delegate_.createRow();
        row = Gtk::make_managed<RecyclingRow>(*this, *content);
        canvas_->put(*row, 0, 0);
        rows_.push_back(row);
      }
      bound_.emplace(index, row);
      bind(*row, index);
    };
    for (std::size_t index = first; index <= last; ++index) present(index);
    if (focused_ && *focused_ < count_) present(*focused_);
  }
  // Widgets left over wait, hidden, for rows that scroll in later.
  for (auto* row : spare_) {
    if (row->bound_) {
      row->bound_ = false;
      row->nameChanged();
    }
    if (row->get_visible()) row->hide();
  }
  if (bound_.empty()) {
    boundFirst_ = 1;
    boundLast_ = 0;
  }
}

void RecyclingList::bind(RecyclingRow& row, std::size_t index) {
  row.index_ = index;
  row.bound_ = true;
  if (delegate_.bindRow) delegate_.bindRow(*row.content_, index);
  placeRow(row);
  if (!row.get_visible()) row.show();
  row.nameChanged();
}

void RecyclingList::allocateCanvas(int width, int height) {
  viewHeight_ = height;
  if (width != width_) {
    width_ = width;
    relayout();
    return;
  }
  if (placeFooter()) resizeCanvas();
  updateBinding(false);
}

bool RecyclingList::rowHasFocus() const {
  Gtk::Widget* child = canvas_->get_focus_child();
  return child != nullptr && detail::rowOfWidget(child->gobj()) != nullptr;
}

bool RecyclingList::footerFocusable() const {
  return footer_ != nullptr && footer_->get_visible() && footer_->is_sensitive();
}

void RecyclingList::setRowCount(std::size_t count) { reset(count, false); }

void RecyclingList::reset(std::size_t count, bool keepScroll) {
  const bool hadFocus = rowHasFocus();
  // A reload hides the rows before it empties them: the focus they lost
  // comes back with the records, unless it went elsewhere meanwhile.
  const bool takeFocus = hadFocus || (focusedId_ && focusReturn_.owed());
  const auto adjustment = get_vadjustment();
  const double value = keepScroll ? adjustment->get_value() : 0;
  count_ = count;
  computeOffsets(0);
  if (keepScroll && focused_) {
    setFocused(count_ > 0 ? std::optional(std::min(*focused_, count_ - 1)) : std::nullopt);
  } else if (takeFocus && count_ > 0) {
    setFocused(indexOfFocusedRecord().value_or(0));
  } else {
    focused_.reset();
    // Kept for the records to come while the focus waits for them.
    if (!takeFocus) focusedId_.reset();
  }
  placeFooter();
  resizeCanvas();
  valueConnection_.block();
  adjustment->set_value(value);
  valueConnection_.unblock();
  updateBinding(true);
  if (!takeFocus) return;
  if (focused_) {
    if (Gtk::Widget* content = rowWidget(*focused_)) content->get_parent()->grab_focus();
    ensureVisible(*focused_);
  } else if (hadFocus && footerFocusable()) {
    footer_->child_focus(Gtk::DIR_TAB_FORWARD);
  }
}

void RecyclingList::setFocused(std::optional<std::size_t> index) {
  focused_ = index;
  if (index) {
    // Without ids the focus still comes back, to the first record.
    focusedId_ = delegate_.recordId ? delegate_.recordId(*index) : std::string();
  } else {
    focusedId_.reset();
  }
}

std::optional<std::size_t> RecyclingList::indexOfFocusedRecord() const {
  if (!focusedId_ || !delegate_.recordId) return std::nullopt;
  for (std::size_t i = 0; i < count_; ++i) {
    if (delegate_.recordId(i) == *focusedId_) return i;
  }
  return std::nullopt;
}

void RecyclingList::appendRows(std::size_t count) {
  if (count == 0) return;
  const std::size_t from = count_;
  count_ += count;
  computeOffsets(from);
  placeFooter();
  resizeCanvas();
  updateBinding(false);
}

void RecyclingList::insertRows(std::size_t at, std::size_t count) {
  if (count == 0) return;
  at = std::min(at, count_);
  const auto adjustment = get_vadjustment();
  const double value = adjustment->get_value();
  // The row at the top of the view, and how far the view is into it.
  const std::optional<std::size_t> anchor = firstIndexInView();
  const double intoAnchor = anchor ? value - static_cast<double>(rowTop(*anchor)) : 0;

  const int width = contentWidth();
  offsets_.insert(offsets_.begin() + static_cast<std::ptrdiff_t>(at) + 1, count, 0);
  count_ += count;
  for (std::size_t i = at; i < at + count; ++i) {
    const int height =
        width_ > 0 && delegate_.rowHeight ? std::max(0, delegate_.rowHeight(i, width)) : 0;
    offsets_[i + 1] = offsets_[i] + height + spacing_;
  }
  const std::int64_t added = offsets_[at + count] - offsets_[at];
  for (std::size_t i = at + count + 1; i <= count_; ++i) offsets_[i] += added;

  // The rows after the insertion show the same records further down.
  std::map<std::size_t, RecyclingRow*> shifted;
  for (auto& [index, row] : bound_) {
    if (index >= at) row->index_ = index + count;
    shifted.emplace(row->index_, row);
  }
  bound_ = std::move(shifted);
  if (focused_ && *focused_ >= at) *focused_ += count;

  placeFooter();
  resizeCanvas();
  if (anchor) {
    const std::size_t moved = *anchor >= at ? *anchor + count : *anchor;
    valueConnection_.block();
    adjustment->set_value(static_cast<double>(rowTop(moved)) + intoAnchor);
    valueConnection_.unblock();
  }
  boundFirst_ = 1;
  boundLast_ = 0;
  updateBinding(false);
}

std::optional<std::size_t> RecyclingList::firstIndexInView() const {
  if (count_ == 0) return std::nullopt;
  return indexAt(get_vadjustment()->get_value() - padding_.top);
}

void RecyclingList::removeRow(std::size_t index) {
  if (index >= count_) return;
  const bool hadFocus = rowHasFocus();
  const bool removedFocused = focused_ && *focused_ == index;
  const std::int64_t removed = offsets_[index + 1] - offsets_[index];
  const std::int64_t bottom = rowTop(index) + removed;

  // Rows after the removed one show the same records one place up.
  std::map<std::size_t, RecyclingRow*> shifted;
  RecyclingRow* gone = nullptr;
  for (auto& [at, row] : bound_) {
    if (at < index) {
      shifted.emplace(at, row);
    } else if (at == index) {
      gone = row;
    } else {
      row->index_ = at - 1;
      shifted.emplace(at - 1, row);
    }
  }
  bound_ = std::move(shifted);
  offsets_.erase(offsets_.begin() + static_cast<std::ptrdiff_t>(index) + 1);
  --count_;
  for (std::size_t i = index + 1; i <= count_; ++i) offsets_[i] -= removed;

  if (focused_ && *focused_ > index) {
    --*focused_;
  } else if (removedFocused) {
    setFocused(count_ > 0 ? std::optional(std::min(index, count_ - 1)) : std::nullopt);
  }
  if (gone != nullptr) {
    if (removedFocused && focused_) {
      // The widget holding the focus shows the record that takes its place,
      // so that the focus never leaves the list.
      if (const auto other = bound_.find(*focused_); other != bound_.end()) {
        spare_.push_back(other->second);
        bound_.erase(other);
      }
      bound_.emplace(*focused_, gone);
      bind(*gone, *focused_);
    } else {
      spare_.push_back(gone);
    }
  }

  placeFooter();
  resizeCanvas();
  const auto adjustment = get_vadjustment();
  if (static_cast<double>(bottom) <= adjustment->get_value()) {
    // Gone from above the view: what is in view stays where it is.
    valueConnection_.block();
    adjustment->set_value(adjustment->get_value() - static_cast<double>(removed));
    valueConnection_.unblock();
  }
  boundFirst_ = 1;
  boundLast_ = 0;
  updateBinding(false);
  if (hadFocus && focused_) {
    if (Gtk::Widget* content = rowWidget(*focused_)) content->get_parent()->grab_focus();
  }
}

void RecyclingList::rebindVisible() {
  for (auto& [index, row] : bound_) bind(*row, index);
}

void RecyclingList::scrollToIndex(std::size_t index) {
  if (count_ == 0) return;
  index = std::min(index, count_ - 1);
  get_vadjustment()->set_value(index == 0 ? 0.0 : static_cast<double>(rowTop(index)));
}

void RecyclingList::ensureVisible(std::size_t index) {
  const auto adjustment = get_vadjustment();
  const double value = adjustment->get_value();
  // The first and last rows bring the padding (and the footer) with them.
  const double top = index == 0 ? 0.0 : static_cast<double>(rowTop(index));
  const double bottom = index + 1 == count_ ? static_cast<double>(contentHeight())
                                            : static_cast<double>(rowTop(index) + heightOf(index));
  if (top < value) {
    adjustment->set_value(top);
  } else if (bottom > value + viewHeight_) {
    adjustment->set_value(std::max(top, bottom - viewHeight_));
  }
}

void RecyclingList::focusIndex(std::size_t index) {
  if (count_ == 0) return;
  setFocused(std::min(index, count_ - 1));
  // Bound first, so the focus moves to its widget before any other widget
  // is re-bound by the scroll.
  updateBinding(false);
  if (Gtk::Widget* content = rowWidget(*focused_)) content->get_parent()->grab_focus();
  ensureVisible(*focused_);
}

void RecyclingList::setSpacing(int spacing) {
  spacing_ = std::max(0, spacing);
  relayout();
}

void RecyclingList::setPadding(Padding padding) {
  padding_ = padding;
  relayout();
}

void RecyclingList::setMaxContentWidth(int width) {
  maxContentWidth_ = std::max(0, width);
  relayout();
}

void RecyclingList::setContentAlign(Gtk::Align align) {
  contentAlign_ = align;
  relayout();
}

void RecyclingList::setFooter(Gtk::Widget* footer) {
  if (footer == footer_) return;
  footerShown_.disconnect();
  footerHidden_.disconnect();
  if (footer_ != nullptr) canvas_->remove(*footer_);
  footer_ = footer;
  footerX_ = -1;
  footerY_ = -1;
  if (footer_ != nullptr) {
    canvas_->put(*footer_, 0, 0);
    const auto changed = [this] {
      if (placeFooter()) resizeCanvas();
    };
    footerShown_ = footer_->signal_show().connect(changed);
    footerHidden_ = footer_->signal_hide().connect(changed);
  }
  placeFooter();
  resizeCanvas();
}

bool RecyclingList::canvasFocus(Gtk::DirectionType direction) {
  Gtk::Widget* child = canvas_->get_focus_child();
  const bool backward =
      direction == Gtk::DIR_TAB_BACKWARD || direction == Gtk::DIR_UP || direction == Gtk::DIR_LEFT;
  const double value = get_vadjustment()->get_value();
  const bool footerInView =
      footerFocusable() && footerY_ < value + viewHeight_ && footerY_ + footerHeight_ > value;
  if (child != nullptr && child == footer_) {
    if (footer_->child_focus(direction)) return true;
    if (backward && count_ > 0) {
      focusIndex(focused_.value_or(count_ - 1));
      return true;
    }
    return false;
  }
  if (child != nullptr) {
    // The rows are one stop; Tab goes on to the footer when it is in view.
    if (direction == Gtk::DIR_TAB_FORWARD && footerInView) {
      return footer_->child_focus(direction);
    }
    return false;
  }
  // Coming in from outside: to the focused record when it is in view, else
  // to the first row in view.
  if (backward && footerInView && footer_->child_focus(direction)) return true;
  if (count_ > 0) {
    std::size_t index = indexAt(value - padding_.top);
    if (focused_ && inView(*focused_)) index = *focused_;
    focusIndex(index);
    return true;
  }
  return footerFocusable() && footer_->child_focus(direction);
}

bool RecyclingList::rowKey(std::size_t index, const GdkEventKey* event) {
  if (!isUnmodified(event)) return false;
  const auto pageStep = [&](double by) {
    const double target = static_cast<double>(rowTop(index) - padding_.top) + by;
    const std::size_t next = by < 0 && target < 0 ? 0 : indexAt(target);
    // The view moves by as much as the focus did, so the focused row stays
    // where it was on the screen.
    const auto adjustment = get_vadjustment();
    adjustment->set_value(adjustment->get_value() +
                          static_cast<double>(rowTop(next) - rowTop(index)));
    focusIndex(next);
  };
  switch (event->keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      if (index > 0) focusIndex(index - 1);
      return true;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      if (index + 1 < count_) {
        focusIndex(index + 1);
      } else if (footerFocusable()) {
        get_vadjustment()->set_value(get_vadjustment()->get_upper());
        footer_->child_focus(Gtk::DIR_TAB_FORWARD);
      }
      return true;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      pageStep(-std::max(viewHeight_, 1));
      return true;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      pageStep(std::max(viewHeight_, 1));
      return true;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      focusIndex(0);
      return true;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      focusIndex(count_ - 1);
      return true;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
      activateRow(index);
      return true;
    default:
      return false;
  }
}

void RecyclingList::rowFocused(std::size_t index) {
  if (index < count_ && focused_ != index) setFocused(index);
}

void RecyclingList::rowClicked(std::size_t index) {
  if (index >= count_) return;
  setFocused(index);
  if (Gtk::Widget* content = rowWidget(index)) content->get_parent()->grab_focus();
  activateRow(index);
}

void RecyclingList::rowMenu(std::size_t index, const GdkEvent* trigger) {
  if (index >= count_ || !delegate_.showMenu) return;
  if (trigger != nullptr) {
    // The menu is the clicked record's, and the keyboard goes with it.
    setFocused(index);
    updateBinding(false);
  }
  Gtk::Widget* content = rowWidget(index);
  if (content == nullptr) return;
  Gtk::Widget& row = *content->get_parent();
  if (trigger != nullptr) row.grab_focus();
  delegate_.showMenu(index, row, trigger);
}

void RecyclingList::activateRow(std::size_t index) {
  if (index < count_ && delegate_.activate) delegate_.activate(index);
}

std::string RecyclingList::accessibleTextOf(std::size_t index) const {
  return index < count_ && delegate_.accessibleText ? delegate_.accessibleText(index)
                                                    : std::string();
}

}  // namespace sorvane
