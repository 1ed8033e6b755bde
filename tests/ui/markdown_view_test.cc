// The markdown view on a real display: what outside text turns into, and
// which links reach the browser.
#include "ui/markdown_view.h"

#include <atk/atk.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>
#include <vector>

#include "platform.h"
#include "support/main_loop.h"
#include "support/recording_url_launcher.h"
#include "support/widget_tree.h"
#include "ui/bounded_label.h"
#include "utils/service_text.h"

namespace sorvane {
namespace {

std::vector<std::string> texts(const MarkdownView& view) {
  std::vector<std::string> out;
  for (Gtk::Label* label : view.labels()) out.push_back(label->get_text());
  return out;
}

// Activates the label's first link the way assistive technology does, which
// runs the label's own link activation.
void activateFirstLink(Gtk::Label& label) {
  AtkObject* accessible = label.get_accessible()->gobj();
  ASSERT_TRUE(ATK_IS_HYPERTEXT(accessible));
  ASSERT_EQ(atk_hypertext_get_n_links(ATK_HYPERTEXT(accessible)), 1);
  AtkHyperlink* link = atk_hypertext_get_link(ATK_HYPERTEXT(accessible), 0);
  ASSERT_TRUE(ATK_IS_ACTION(link));
  ASSERT_TRUE(atk_action_do_action(ATK_ACTION(link), 0));
}

// Widgets from `root` down to its deepest descendant.
int treeDepth(Gtk::Widget& root) {
  int deepest = 0;
  std::vector<std::pair<Gtk::Widget*, int>> pending{{&root, 1}};
  while (!pending.empty()) {
    auto [widget, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    if (auto* container = dynamic_cast<Gtk::Container*>(widget)) {
      for (Gtk::Widget* child : container->get_children()) pending.emplace_back(child, depth + 1);
    }
  }
  return deepest;
}

class MarkdownViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform p;
    p.urlLauncher = launcher;
    setPlatform(p);
    window.add(view);
    window.show_all();
  }
  void TearDown() override { setPlatform({}); }

  std::shared_ptr<testing::RecordingUrlLauncher> launcher =
      std::make_shared<testing::RecordingUrlLauncher>();
  Gtk::Window window;
  MarkdownView view;
};

TEST_F(MarkdownViewTest, OutsideTextNeverBecomesMarkup) {
  view.setMarkdown(
      "Use <b>bold</b> & <span foreground='red'>x</span> &amp; &lt;i&gt; &#x41; &bogus;\n\n"
      "`<tt>` [a <i>link</i>](https://example.com/?q=\"x\"&y='z')");
  ASSERT_EQ(view.labels().size(), 2u);
  EXPECT_EQ(view.labels()[0]->get_text(),
            "Use <b>bold</b> & <span foreground='red'>x</span> & <i> A &bogus;");
  EXPECT_EQ(view.labels()[1]->get_text(), "<tt> a <i>link</i>");

  // The link target survives escaping unchanged.
  activateFirstLink(*view.labels()[1]);
  EXPECT_EQ(launcher->launched, std::vector<std::string>{"https://example.com/?q=\"x\"&y='z'"});

  // Text that is not UTF-8 is repaired, not dropped.
  view.setMarkdown(std::string("caf\xE9 ok"));
  EXPECT_EQ(texts(view), std::vector<std::string>{"caf\uFFFD ok"});
}

TEST_F(MarkdownViewTest, RendersTheCommonBlocksInOrder) {
  view.setMarkdown(
      "# Title\n\nSome *em*, **strong**, ~~gone~~ and `code`.\nSame paragraph.\n\n"
      "- one\n- two\n  1. nested\n\n3. third\n4. fourth\n\n> quoted\n\n```\nline 1\nline 2\n```\n");
  EXPECT_EQ(texts(view),
            (std::vector<std::string>{"Title", "Some em, strong, gone and code. Same paragraph.",
                                      "•", "one", "•", "two", "1.", "nested", "1.", "third", "2.",
                                      "fourth", "quoted", "line 1\nline 2"}));
  for (Gtk::Label* label : view.labels()) {
    if (label->get_text() == "quoted") {
      EXPECT_TRUE(label->get_selectable());
    }
  }
  view.setMarkdown("");
  EXPECT_TRUE(view.labels().empty());
}

TEST_F(MarkdownViewTest, OrderedListsCountFromOneWithAFullStop) {
  const struct {
    const char* markdown;
    std::vector<std::string> texts;
  } cases[] = {
      {"3. c\n4. d\n", {"1.", "c", "2.", "d"}},
      {"1) a\n2) b\n", {"1.", "a", "2.", "b"}},
      {"0. zero\n", {"1.", "zero"}},
      {"7. a\n\n   9. nested\n", {"1.", "a", "1.", "nested"}},
      // A change of delimiter starts another list, numbered anew.
      {"1. a\n2) b\n", {"1.", "a", "1.", "b"}},
  };
  for (const auto& c : cases) {
    view.setMarkdown(c.markdown);
    EXPECT_EQ(texts(view), c.texts) << c.markdown;
  }
}

TEST_F(MarkdownViewTest, OnlyWebLinksReachTheBrowser) {
  struct Case {
    std::string markdown;
    bool opened;
  };
  for (const auto& c : std::vector<Case>{
           {"[x](https://example.com/a)", true},
           {"[x](http://example.com)", true},
           {"<https://example.com/auto>", true},
           {"[x](mailto:ada@example.com)", false},
           {"<ada@example.com>", false},
           {"[x](/relative/path)", false},
           {"[x](relative)", false},
           {"[x](javascript:alert(1))", false},
           {"[x](file:///etc/passwd)", false},
           {"[x](https:no-host)", false},
       }) {
    launcher->launched.clear();
    view.setMarkdown(c.markdown);
    ASSERT_EQ(view.labels().size(), 1u) << c.markdown;
    activateFirstLink(*view.labels()[0]);
    EXPECT_EQ(launcher->launched.size(), c.opened ? 1u : 0u) << c.markdown;
  }

  // A handler of the caller's own gets every target.
  std::vector<std::string> taken;
  view.setLinkHandler([&](const std::string& target) { taken.push_back(target); });
  launcher->launched.clear();
  view.setMarkdown("[x](mailto:ada@example.com)");
  activateFirstLink(*view.labels()[0]);
  EXPECT_EQ(taken, std::vector<std::string>{"mailto:ada@example.com"});
  EXPECT_TRUE(launcher->launched.empty());
}

TEST_F(MarkdownViewTest, DeepOrHugeInputStaysBounded) {
  // Tens of thousands of nested quotes, hundreds of nested lists.
  view.setMarkdown(std::string(60000, '>') + " deep");
  EXPECT_EQ(texts(view), std::vector<std::string>{"deep"});
  EXPECT_LE(treeDepth(view), 4 * MarkdownView::kMaxNesting);

  std::string lists;
  for (int level = 0; level < 200; ++level)
    lists += std::string(static_cast<std::size_t>(level) * 2, ' ') + "- x\n";
  view.setMarkdown(lists);
  EXPECT_LE(treeDepth(view), 4 * MarkdownView::kMaxNesting);
  EXPECT_EQ(texts(view).back(), "x");

  std::string spans;
  for (int level = 0; level < 5000; ++level) spans += level % 2 ? "*" : "_";
  view.setMarkdown(spans + "word" + std::string(spans.rbegin(), spans.rend()));
  ASSERT_EQ(view.labels().size(), 1u);
  EXPECT_NE(view.labels()[0]->get_text().find("word"), std::string::npos);

  // Many blocks stop at the cap, marked as cut.
  std::string paragraphs;
  for (int i = 0; i < 5000; ++i) paragraphs += "p\n\n";
  view.setMarkdown(paragraphs);
  EXPECT_LE(view.labels().size(), static_cast<std::size_t>(MarkdownView::kMaxBlocks) + 1);
  EXPECT_EQ(view.labels().back()->get_text(), "…");
}

TEST_F(MarkdownViewTest, AMegabyteRendersABoundedAmountWithinItsWidth) {
  Gtk::Window narrow;
  narrow.set_default_size(400, 300);
  MarkdownView content;
  narrow.add(content);
  // An unbroken word, then a megabyte of short paragraphs and list items.
  std::string markdown = std::string(200000, 'W') + "\n\n";
  while (markdown.size() < 1024 * 1024) markdown += "Some *words* here\n\n- an item\n\n";
  content.setMarkdown(markdown);
  narrow.show_all();
  ASSERT_TRUE(testing::iterateUntil([&] { return content.get_allocated_width() > 1; }));
  testing::drainMainLoop();

  std::size_t characters = 0;
  for (Gtk::Label* label : content.labels()) {
    characters += withoutBreaks(label->get_text().raw()).size();
  }
  EXPECT_LE(characters, MarkdownView::kMaxShownCharacters + 16);
  EXPECT_LE(content.labels().size(), static_cast<std::size_t>(MarkdownView::kMaxBlocks) + 1);
  EXPECT_EQ(content.labels().back()->get_text(), "…");
  EXPECT_EQ(narrow.get_width(), 400);
  EXPECT_EQ(testing::widgetsPastWidth(narrow, 400), std::vector<std::string>{});
  // Every wrapping text can wrap without a long search for a break.
  EXPECT_LE(testing::longestUnbrokenRun(narrow), kMaxUnbrokenRun);
}

TEST_F(MarkdownViewTest, ALongDocumentIsShownAPartATurnInDocumentOrder) {
  const auto shownLabels = [&] {
    std::size_t shown = 0;
    for (Gtk::Label* label : view.labels()) shown += label->is_visible() ? 1 : 0;
    return shown;
  };
  std::string markdown;
  for (int i = 0; i < 400; ++i) markdown += "p\n\n";
  view.setMarkdown(markdown);
  // Not even the parent's show_all shows more than a turn's part.
  window.show_all();
  ASSERT_EQ(view.labels().size(), 400u);
  EXPECT_FALSE(view.shownInFull());
  EXPECT_TRUE(view.labels().front()->is_visible());
  EXPECT_FALSE(view.labels().back()->is_visible());
  EXPECT_LE(shownLabels(), MarkdownView::kWidgetsPerTurn);

  ASSERT_TRUE(testing::iterateUntil([&] { return view.shownInFull(); }));
  EXPECT_EQ(shownLabels(), 400u);
  // What a later document replaces is not shown part by part any longer.
  view.setMarkdown("Short");
  EXPECT_TRUE(view.shownInFull());
  EXPECT_EQ(shownLabels(), 1u);
}

TEST_F(MarkdownViewTest, ALongParagraphIsMeasuredAtAFewCharacters) {
  // Measuring a wrapping label lays its text out at its narrowest: one
  // character a line for a long text unless a minimum width is given.
  view.setMarkdown(std::string(3000, 'W'));
  ASSERT_EQ(view.labels().size(), 1u);
  EXPECT_EQ(view.labels()[0]->get_width_chars(), kLongTextMinChars);
  view.setMarkdown("Short");
  EXPECT_EQ(view.labels()[0]->get_width_chars(), -1);
}

}  // namespace
}  // namespace sorvane
