// Japanese lines of the help window break by the usual rules at every width: no line begins
// with closing punctuation, a small kana or the long-vowel mark, and none ends with an opening
// bracket.

#include "app/help_text.h"
#include "app/help_window.h"
#include "core/japanese_line_breaks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QWidget>

#include <vector>

namespace tandrel {
namespace {

// The lines of `layout` that break a rule, each with its neighbour, for the failure message.
void collect_faults(const QTextLayout& layout, const QString& text, std::vector<std::string>& faults) {
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    QString shown = text.mid(line.textStart(), line.textLength());
    shown = without_japanese_line_rules(shown).trimmed();
    if (shown.isEmpty()) continue;
    if (i > 0 && must_not_start_a_line(shown.front())) {
      faults.push_back("starts with " + QString(shown.front()).toStdString() + ": " + shown.toStdString());
    }
    if (i + 1 < layout.lineCount() && must_not_end_a_line(shown.back())) {
      faults.push_back("ends with " + QString(shown.back()).toStdString() + ": " + shown.toStdString());
    }
  }
}

std::vector<std::string> faults_at(const QString& text, qreal width) {
  QTextLayout layout(with_japanese_line_rules(text), QFont(QStringLiteral("Hiragino Sans"), 10));
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
  }
  layout.endLayout();
  std::vector<std::string> faults;
  collect_faults(layout, layout.text(), faults);
  return faults;
}

TEST(JapaneseLineBreaks, ClosingAndOpeningMarksStayWithTheirText) {
  const QString cases[] = {
      QStringLiteral("検索が始まります。キーボードのショートカットで検索が始まることはありません。"),
      QStringLiteral("キーワードとして入力します（例：「invoice」「2024」）。各キーワードは一致します。"),
      QStringLiteral("ちょっと待ってください、ショートケーキ！本当ですか？はい、そうです。"),
      QStringLiteral("『二重かぎ』【隅付き】〔亀甲〕の括弧、そしてキャッシュ・フォルダー・メモリー。"),
      QStringLiteral("人々、時々、いすゞ、こゝろ。キャッシュのチェックでちょっとぴったりジョッキ。"),
      QStringLiteral("シャッフル、ジョッキー、チョコレート、ティッシュ、ぎゅうにゅう、ヴァイオリン。"),
      QStringLiteral("検索中に表示される「  STOP SEARCH  」ボタンでいつでも止められます。"),
      QStringLiteral("サイズ（MB）と日付の範囲を指定すると、最近のファイルだけを残せます。"),
  };
  for (const QString& text : cases) {
    // From the width of the longest run that may not be broken (about ten characters) on.
    for (qreal width = 150; width <= 480; width += 3) {
      SCOPED_TRACE(text.toStdString() + " at " + std::to_string(int(width)) + " px");
      EXPECT_EQ(faults_at(text, width), std::vector<std::string>{});
    }
  }
}

TEST(JapaneseLineBreaks, JoinersOnlyAddToTheText) {
  const struct {
    QString text;
    QString joined;
  } cases[] = {
      {QStringLiteral("です。"), QStringLiteral("です\u2060。")},
      {QStringLiteral("「語」"), QStringLiteral("「\u2060語\u2060」")},
      {QStringLiteral("ちょっと"), QStringLiteral("ち\u2060ょ\u2060っと")},
      {QStringLiteral("「  語  」 a"), QStringLiteral("「\u2060\u00a0\u00a0語\u00a0\u00a0\u2060」 a")},
      {QStringLiteral("ー\nー"), QStringLiteral("ー\nー")},
      {QStringLiteral("(a) b."), QStringLiteral("(a) b.")},
      {QStringLiteral("。。"), QStringLiteral("。\u2060。")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(with_japanese_line_rules(c.text), c.joined) << c.text.toStdString();
    EXPECT_EQ(without_japanese_line_rules(c.joined), c.text);
  }
}

// The help window as the user sees it, from narrow to wide.
TEST(HelpWindow, LinesBreakByJapaneseRulesAtEveryWidth) {
  QWidget* help = show_help_window(nullptr);
  auto* text = help->findChild<QPlainTextEdit*>(QStringLiteral("help_text"));
  ASSERT_TRUE(text);
  for (int width = 260; width <= 1000; width += 23) {
    SCOPED_TRACE(width);
    help->resize(width, 600);
    QApplication::processEvents();
    std::vector<std::string> faults;
    int wrapped = 0;
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
      ASSERT_TRUE(block.layout());
      wrapped += block.layout()->lineCount() - 1;
      collect_faults(*block.layout(), block.text(), faults);
    }
    EXPECT_GT(wrapped, 0);
    EXPECT_EQ(faults, std::vector<std::string>{});
  }
  // What the user copies is the text itself.
  text->selectAll();
  text->copy();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), HELP_TEXT().toStdString());
  help->close();
  delete help;
}

}  // namespace
}  // namespace tandrel
