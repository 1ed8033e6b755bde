// A panel laid over the right edge of a page that slides in from beyond the
// edge and back out, with an ease-out curve. The panel is as high as the page
// and `width` wide, or as wide as the page where the page is narrower.
//
//   SlidePanel panel(520, 160ms);
//   page.add_overlay(panel);             // page is a Gtk::Overlay
//   panel.setContent(std::move(detail));
//   co_await panel.slideIn();
//
// A slide that another one overtakes still completes, when the panel comes
// to rest: callers that care which transition won keep their own counter.
// A panel destroyed before it has come to rest fails its waiters with
// Cancelled.
#pragma once

#include <gtkmm/bin.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>

#include <chrono>
#include <memory>
#include <vector>

#include "core/future.h"

namespace sorvane {

class SlidePanel : public Gtk::Revealer {
 public:
  SlidePanel(int width, std::chrono::milliseconds duration);
  ~SlidePanel() override;
  SlidePanel(const SlidePanel&) = delete;
  SlidePanel& operator=(const SlidePanel&) = delete;

  // Places the panel on `page`'s right edge, at full height. Tab goes from
  // the page's content on into the panel, and Shift+Tab the other way.
  void attachTo(Gtk::Overlay& page);

  // Replaces what the panel shows; the panel owns it.
  void setContent(std::unique_ptr<Gtk::Widget> content);
  [[nodiscard]] Gtk::Widget* content() const { return content_.get(); }

  // Complete once the panel is fully in / fully out (at once when it already is).
  Future<void> slideIn();
  Future<void> slideOut();

  // Whether the panel is in, or on its way in.
  [[nodiscard]] bool shown() const { return get_reveal_child(); }
  // Whether it rests fully out.
  [[nodiscard]] bool hiddenAtRest() const { return !get_reveal_child() && !get_child_revealed(); }

 private:
  Future<void> slide(bool in);
  void settle();
  bool placeOnPage(Gtk::Widget* widget, Gdk::Rectangle& allocation);
  bool focusOnPage(Gtk::Overlay& page, Gtk::DirectionType direction);

  // Holds the content at the panel's width: `width`, or the page's where
  // that is narrower.
  class Holder : public Gtk::Bin {
   public:
    explicit Holder(int width) : width_(width) {}

   protected:
    void get_preferred_width_vfunc(int& minimum, int& natural) const override;
    void get_preferred_height_vfunc(int& minimum, int& natural) const override;
    void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
    void on_size_allocate(Gtk::Allocation& allocation) override;

   private:
    int width_;
  };

  Holder holder_;
  std::unique_ptr<Gtk::Widget> content_;
  int pageWidth_ = -1;
  // Waiting for the panel to come to rest.
  std::vector<Completer<void>> waiting_;
  // Set once the panel is being destroyed.
  bool going_ = false;
  // Cut first when the panel goes: a revealer destroyed mid-slide still
  // reports that its slide stopped.
  sigc::connection revealed_;
};

}  // namespace sorvane
