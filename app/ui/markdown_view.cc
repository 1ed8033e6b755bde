#include "ui/markdown_view.h"

#include <glib.h>
#include <glibmm/main.h>
#include <gtkmm/separator.h>
#include <md4c.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "facilities/url_launcher/url_launcher.h"
#include "open_in_browser.h"
#include "ui/bounded_label.h"
#include "utils/service_text.h"

namespace sorvane {

namespace {

// Raw HTML shows as text; "~~" strikes through.
constexpr unsigned kParserFlags = MD_FLAG_NOHTML | MD_FLAG_STRIKETHROUGH;

// Spans nested deeper than this keep the text but not the extra styling.
constexpr std::size_t kMaxSpanNesting = 16;

std::string escaped(std::string_view text) {
  gchar* escapedText = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
  std::string result(escapedText);
  g_free(escapedText);
  return result;
}

void appendCodePoint(std::string& out, gunichar code) {
  if (code == 0 || !g_unichar_validate(code)) code = 0xFFFD;
  char bytes[6];
  out.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(code, bytes)));
}

// The character an entity stands for; md4c hands entities over verbatim.
// Names outside this list stay as they were written.
std::string decodeEntity(std::string_view entity) {
  std::string out;
  if (entity.size() < 3 || entity.front() != '&' || entity.back() != ';')
    return std::string(entity);
  const std::string_view body = entity.substr(1, entity.size() - 2);
  if (body.front() == '#') {
    const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
    const std::string digits(body.substr(hex ? 2 : 1));
    if (digits.empty() || digits.size() > 8) return std::string(entity);
    char* end = nullptr;
    const unsigned long code = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
    if (end == nullptr || *end != '\0') return std::string(entity);
    appendCodePoint(out, static_cast<gunichar>(code));
    return out;
  }
  static constexpr std::pair<std::string_view, gunichar> kNamed[] = {
      {"amp", '&'},      {"lt", '<'},        {"gt", '>'},       {"quot", '"'},
      {"apos", '\''},    {"nbsp", 0xA0},     {"copy", 0xA9},    {"reg", 0xAE},
      {"trade", 0x2122}, {"hellip", 0x2026}, {"mdash", 0x2014}, {"ndash", 0x2013},
      {"lsquo", 0x2018}, {"rsquo", 0x2019},  {"ldquo", 0x201C}, {"rdquo", 0x201D},
      {"laquo", 0xAB},   {"raquo", 0xBB},    {"bull", 0x2022},  {"middot", 0xB7},
      {"euro", 0x20AC},  {"times", 0xD7},    {"divide", 0xF7},  {"deg", 0xB0},
      {"plusmn", 0xB1},  {"larr", 0x2190},   {"rarr", 0x2192},  {"uarr", 0x2191},
      {"darr", 0x2193},  {"check", 0x2713},  {"sect", 0xA7},    {"para", 0xB6},
  };
  for (const auto& [name, code] : kNamed) {
    if (body == name) {
      appendCodePoint(out, code);
      return out;
    }
  }
  return std::string(entity);
}

// An attribute (a link's target) as plain text.
std::string attributeText(const MD_ATTRIBUTE& attribute) {
  std::string out;
  for (unsigned i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
    const std::string_view piece(attribute.text + attribute.substr_offsets[i],
                                 attribute.substr_offsets[i + 1] - attribute.substr_offsets[i]);
    switch (attribute.substr_types[i]) {
      case MD_TEXT_ENTITY:
        out += decodeEntity(piece);
        break;
      case MD_TEXT_NULLCHAR:
        appendCodePoint(out, 0xFFFD);
        break;
      default:
        out += piece;
        break;
    }
  }
  return out;
}

}  // namespace

template <typename W>
W* MarkdownView::added(W* widget) {
  // Shown in document order by showMore, whatever the parent's show_all does.
  widget->set_no_show_all(true);
  unshown_.push_back(widget);
  return widget;
}

// Builds the widgets from md4c's events. md4c does not recurse per nesting
// level, and neither does this: open containers and spans live on explicit
// stacks, each capped.
struct MarkdownView::Renderer {
  enum class Kind { document, quote, list, item };
  struct Container {
    Gtk::Box* box;
    Kind kind;
    bool ordered = false;
    unsigned next = 1;
  };
  enum class Leaf { none, paragraph, heading, code };

  MarkdownView& view;
  std::vector<Container> containers;
  // Containers past kMaxNesting, whose content flows into the deepest one.
  int overflow = 0;
  Leaf leaf = Leaf::none;
  unsigned headingLevel = 1;
  std::string markup;
  std::vector<std::string> closers;
  std::size_t spanOverflow = 0;
  int blocks = 0;
  std::size_t shown = 0;
  // Characters since the last place the current paragraph may wrap.
  std::size_t run = 0;
  bool truncated = false;

  Gtk::Box& current() { return *containers.back().box; }

  // False once the document has grown past kMaxBlocks.
  bool count() {
    if (++blocks <= kMaxBlocks) return true;
    truncated = true;
    return false;
  }

  void openLeaf(Leaf kind, unsigned level = 1) {
    flushLeaf();
    if (!count()) return;
    leaf = kind;
    headingLevel = level;
  }

  void flushLeaf() {
    if (leaf == Leaf::none) return;
    while (!closers.empty()) {
      markup += closers.back();
      closers.pop_back();
    }
    spanOverflow = 0;
    run = 0;
    const Leaf kind = leaf;
    leaf = Leaf::none;
    std::string text = std::move(markup);
    markup.clear();
    if (kind == Leaf::code) {
      while (!text.empty() && text.back() == '\n') text.pop_back();
      text = "<tt>" + text + "</tt>";
    } else if (kind == Leaf::heading) {
      const char* size = headingLevel == 1 ? "x-large" : headingLevel == 2 ? "large" : "medium";
      text = std::string("<span weight='600' size='") + size + "'>" + text + "</span>";
    }
    Gtk::Label& label = view.addLabel(current());
    if (kind == Leaf::code) label.get_style_context()->add_class("sv-md-code");
    label.set_markup(text);
    measuresLongTextCheaply(label);
  }

  // Text outside any paragraph (a tight list's items) opens one.
  bool ensureLeaf() {
    if (leaf == Leaf::none && count()) leaf = Leaf::paragraph;
    return leaf != Leaf::none;
  }

  // The callbacks' results are always 0: md4c does not stop reliably when
  // asked to, so once past the cap the rest of the document is skipped here.
  int enterBlock(MD_BLOCKTYPE type, void* detail) {
    if (truncated) return 0;
    switch (type) {
      case MD_BLOCK_DOC:
        return 0;
      case MD_BLOCK_P:
        openLeaf(Leaf::paragraph);
        return 0;
      case MD_BLOCK_H:
        openLeaf(Leaf::heading, static_cast<MD_BLOCK_H_DETAIL*>(detail)->level);
        return 0;
      case MD_BLOCK_CODE:
        openLeaf(Leaf::code);
        return 0;
      case MD_BLOCK_HR: {
        flushLeaf();
        if (!count()) return 0;
        auto* rule = view.added(Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_HORIZONTAL)));
        rule->set_margin_top(4);
        rule->set_margin_bottom(4);
        current().pack_start(*rule, false, false);
        return 0;
      }
      case MD_BLOCK_QUOTE:
      case MD_BLOCK_UL:
      case MD_BLOCK_OL:
      case MD_BLOCK_LI:
        flushLeaf();
        if (containers.size() >= static_cast<std::size_t>(kMaxNesting)) {
          ++overflow;
          return 0;
        }
        if (count()) enterContainer(type);
        return 0;
      default:
        // Tables and raw HTML are not enabled; their text flows as paragraphs.
        return 0;
    }
  }

  void pushContainer(Kind kind, Gtk::Box* box, Gtk::Widget& outer) {
    current().pack_start(outer, false, false);
    containers.push_back({box, kind});
  }

  void enterContainer(MD_BLOCKTYPE type) {
    if (type == MD_BLOCK_QUOTE) {
      auto* row = view.added(Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8)));
      auto* bar = view.added(Gtk::manage(new Gtk::Box()));
      bar->get_style_context()->add_class("sv-md-quote-bar");
      view.styleWidget(*bar);
      auto* inner = view.added(Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8)));
      row->pack_start(*bar, false, false);
      row->pack_start(*inner, true, true);
      pushContainer(Kind::quote, inner, *row);
      return;
    }
    if (type == MD_BLOCK_UL || type == MD_BLOCK_OL) {
      auto* list = view.added(Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4)));
      pushContainer(Kind::list, list, *list);
      Container& frame = containers.back();
      // Items are numbered from 1 with ".", whatever number and delimiter
      // the source's first item was written with ("3)" starts at "1." too).
      frame.ordered = type == MD_BLOCK_OL;
      return;
    }
    // A list item: its marker beside a column of its blocks.
    std::string marker = view.style_.bullet;
    if (containers.back().kind == Kind::list && containers.back().ordered) {
      Container& list = containers.back();
      marker = std::to_string(list.next++) + ".";
    }
    auto* row = view.added(Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6)));
    auto* mark = view.added(Gtk::manage(new Gtk::Label(marker)));
    mark->set_valign(Gtk::ALIGN_START);
    view.styleWidget(*mark);
    view.labels_.push_back(mark);
    auto* column = view.added(Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4)));
    row->pack_start(*mark, false, false);
    row->pack_start(*column, true, true);
    pushContainer(Kind::item, column, *row);
  }

  int leaveBlock(MD_BLOCKTYPE type) {
    if (truncated) return 0;
    switch (type) {
      case MD_BLOCK_P:
      case MD_BLOCK_H:
      case MD_BLOCK_CODE:
      case MD_BLOCK_DOC:
        flushLeaf();
        return 0;
      case MD_BLOCK_QUOTE:
      case MD_BLOCK_UL:
      case MD_BLOCK_OL:
      case MD_BLOCK_LI:
        flushLeaf();
        if (overflow > 0) {
          --overflow;
        } else if (containers.size() > 1) {
          containers.pop_back();
        }
        return 0;
      default:
        return 0;
    }
  }

  int enterSpan(MD_SPANTYPE type, void* detail) {
    if (truncated || !ensureLeaf()) return 0;
    if (closers.size() >= kMaxSpanNesting) {
      ++spanOverflow;
      return 0;
    }
    switch (type) {
      case MD_SPAN_EM:
        markup += "<i>";
        closers.emplace_back("</i>");
        break;
      case MD_SPAN_STRONG:
        markup += "<b>";
        closers.emplace_back("</b>");
        break;
      case MD_SPAN_CODE:
        markup += "<tt>";
        closers.emplace_back("</tt>");
        break;
      case MD_SPAN_DEL:
        markup += "<s>";
        closers.emplace_back("</s>");
        break;
      case MD_SPAN_A: {
        const auto* link = static_cast<MD_SPAN_A_DETAIL*>(detail);
        markup += "<a href=\"" + escaped(attributeText(link->href)) + "\">";
        closers.emplace_back("</a>");
        break;
      }
      default:
        // Pictures are not fetched: their description shows as text.
        closers.emplace_back();
        break;
    }
    return 0;
  }

  int leaveSpan() {
    if (truncated) return 0;
    if (spanOverflow > 0) {
      --spanOverflow;
    } else if (!closers.empty()) {
      markup += closers.back();
      closers.pop_back();
    }
    return 0;
  }

  int text(MD_TEXTTYPE type, std::string_view chunk) {
    if (truncated || !ensureLeaf()) return 0;
    switch (type) {
      case MD_TEXT_NULLCHAR:
        appendCodePoint(markup, 0xFFFD);
        break;
      case MD_TEXT_BR:
        markup += '\n';
        run = 0;
        break;
      case MD_TEXT_SOFTBR:
        markup += ' ';
        run = 0;
        break;
      case MD_TEXT_ENTITY:
        markup += escaped(breakableText(take(decodeEntity(chunk)), &run));
        break;
      default:
        markup += escaped(breakableText(take(chunk), &run));
        break;
    }
    return 0;
  }

  // As much of `chunk` as the shown text may still grow by; the document
  // ends where it is cut.
  std::string_view take(std::string_view chunk) {
    if (shown + chunk.size() <= kMaxShownCharacters) {
      shown += chunk.size();
      return chunk;
    }
    std::size_t cut = kMaxShownCharacters - shown;
    // Back to the start of the character the bound falls in.
    while (cut > 0 && (static_cast<unsigned char>(chunk[cut]) & 0xC0) == 0x80) --cut;
    shown = kMaxShownCharacters;
    truncated = true;
    return chunk.substr(0, cut);
  }
};

MarkdownView::MarkdownView() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  set_name("markdown-view");
  css_ = Gtk::CssProvider::create();
  setTextStyle({});
}

MarkdownView::~MarkdownView() { showing_.disconnect(); }

void MarkdownView::setMarkdown(std::string_view markdown) {
  markdown_ = std::string(markdown);
  render();
}

void MarkdownView::setTextStyle(MarkdownTextStyle style) {
  style_ = std::move(style);
  std::string body;
  if (style_.fontSizePx > 0) body += "font-size: " + std::to_string(style_.fontSizePx) + "px; ";
  if (!style_.color.empty()) body += "color: " + style_.color + "; ";
  const std::string css = "label { " + body +
                          "}\n"
                          "label.sv-md-code { font-family: monospace; "
                          "background-color: #F4F5F7; padding: 6px 8px; }\n"
                          ".sv-md-quote-bar { background-color: #DDDDDD; min-width: 3px; }\n";
  css_->load_from_data(css);
  render();
}

void MarkdownView::setLinkHandler(LinkHandler handler) { linkHandler_ = std::move(handler); }

std::vector<Gtk::Label*> MarkdownView::labels() const { return labels_; }

bool MarkdownView::isWebLink(const std::string& target) { return facilities::isWebAddress(target); }

void MarkdownView::openWebLink(const std::string& target) {
  if (!isWebLink(target)) return;
  detach(openInBrowser(target));
}

void MarkdownView::onLink(const std::string& target) {
  if (linkHandler_) {
    linkHandler_(target);
  } else {
    openWebLink(target);
  }
}

void MarkdownView::styleWidget(Gtk::Widget& widget) {
  widget.get_style_context()->add_provider(css_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  if (!style_.cssClass.empty()) widget.get_style_context()->add_class(style_.cssClass);
}

bool MarkdownView::showMore() {
  const std::size_t end = std::min(unshown_.size(), nextShown_ + kWidgetsPerTurn);
  for (; nextShown_ < end; ++nextShown_) {
    Gtk::Widget* widget = unshown_[nextShown_];
    widget->set_no_show_all(false);
    widget->show();
  }
  if (nextShown_ < unshown_.size()) return true;
  unshown_.clear();
  nextShown_ = 0;
  return false;
}

Gtk::Label& MarkdownView::addLabel(Gtk::Box& into) {
  auto* label = added(Gtk::manage(new Gtk::Label()));
  label->set_xalign(0);
  label->set_line_wrap(true);
  // A long address or a run without spaces wraps too, so the view never
  // needs more width than its column has.
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // Its natural width would otherwise be its whole paragraph on one line,
  // which a column that follows natural widths grows to.
  label->set_max_width_chars(kLineWidthChars);
  label->set_selectable(true);
  copiesWithoutBreaks(*label);
  label->set_track_visited_links(false);
  label->signal_activate_link().connect(
      [this](const Glib::ustring& target) {
        onLink(target);
        // Handled here: the toolkit must not open it on its own.
        return true;
      },
      false);
  styleWidget(*label);
  into.pack_start(*label, false, false);
  labels_.push_back(label);
  return *label;
}

void MarkdownView::render() {
  showing_.disconnect();
  unshown_.clear();
  nextShown_ = 0;
  if (content_) remove(*content_);
  labels_.clear();
  content_ = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  // Cut (with an ellipsis) and repaired where it is not UTF-8.
  const std::string text = boundedText(markdown_, kMaxInputBytes);

  Renderer renderer{*this};
  renderer.containers.push_back({content_.get(), Renderer::Kind::document});
  MD_PARSER parser{};
  parser.flags = kParserFlags;
  parser.enter_block = [](MD_BLOCKTYPE type, void* detail, void* self) {
    return static_cast<Renderer*>(self)->enterBlock(type, detail);
  };
  parser.leave_block = [](MD_BLOCKTYPE type, void*, void* self) {
    return static_cast<Renderer*>(self)->leaveBlock(type);
  };
  parser.enter_span = [](MD_SPANTYPE type, void* detail, void* self) {
    return static_cast<Renderer*>(self)->enterSpan(type, detail);
  };
  parser.leave_span = [](MD_SPANTYPE, void*, void* self) {
    return static_cast<Renderer*>(self)->leaveSpan();
  };
  parser.text = [](MD_TEXTTYPE type, const MD_CHAR* chunk, MD_SIZE size, void* self) {
    return static_cast<Renderer*>(self)->text(type, std::string_view(chunk, size));
  };
  md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &renderer);
  // An aborted document may stop inside a paragraph or a nested container.
  renderer.containers.resize(1);
  renderer.flushLeaf();
  if (renderer.truncated) addLabel(*content_).set_text("…");

  pack_start(*content_, true, true);
  content_->show();
  // A long document is shown a part a turn: laying out a thousand labels at
  // once would hold the window for a good part of a second.
  if (showMore()) {
    showing_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &MarkdownView::showMore));
  }
}

}  // namespace sorvane
