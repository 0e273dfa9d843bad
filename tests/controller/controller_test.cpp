// The search button's command with a scripted job: button states, the stop question, the window
// limit, the request the worker gets and the finish task.

#include "controller_fixture.h"

#include "core/task_queue.h"
#include "search/search_controller.h"
#include "support/scripted_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <mutex>
#include <stdexcept>
#include <thread>

namespace tandrel::testing {
namespace {

// Exact button captions in the two states, padding spaces included; the tests compare whole texts.
const QString IDLE = QStringLiteral("  SEARCH EXECUTE  ");
const QString RUNNING = QStringLiteral("  STOP SEARCH  ");
// Logged at the start of every search; it shows up only after the queued UI tasks run.
const QString START_LINE = QStringLiteral("V8.75 UIノンブロッキングプレビューを起動します...");

// A job double shared with the detached worker: it records requests and either answers at once
// or waits for the stop flag or a release.
struct ScriptedJob {
  // Guards only `requests`; the worker appends to it while the test reads it through seen().
  std::mutex mutex;
  std::vector<SearchJobRequest> requests;
  // The flags are atomics because the test writes them while the detached worker polls them.
  std::atomic<bool> wait{false};
  std::atomic<bool> release{false};
  // Defaults to an empty outcome, so a job with no script still finishes with zero files and opens
  // a window.
  std::optional<SearchJobOutcome> outcome = SearchJobOutcome{};
  std::string failure;

  std::vector<SearchJobRequest> seen() {
    std::lock_guard lock(mutex);
    return requests;
  }
};

// The runner lambda holds its own shared_ptr, so the ScriptedJob outlives the test body while a
// worker still runs. TearDown clears the runner through set_search_job_runner(nullptr).
std::shared_ptr<ScriptedJob> install_job() {
  auto job = std::make_shared<ScriptedJob>();
  set_search_job_runner([job](const SearchJobRequest& request, const TerminalCallback& terminal,
                              const std::atomic<bool>& stop) -> std::optional<SearchJobOutcome> {
    {
      std::lock_guard lock(job->mutex);
      job->requests.push_back(request);
    }
    while (job->wait && !job->release && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Checked after the wait, so a stop wins over release and over a scripted outcome; the tests
    // see no window open for a stopped job.
    if (stop) {
      terminal("検索がユーザーによって停止されました。");
      return std::nullopt;
    }
    // The exception text reaches the terminal as "スレッドエラー: " followed by the message.
    if (!job->failure.empty()) throw std::runtime_error(job->failure);
    return job->outcome;
  });
  return job;
}

using SearchButton = ControllerTest;

TEST_F(SearchButton, FinishedSearchOpensTheRefineTargetAndSetsTheStatus) {
  use_fake_windows();
  auto job = install_job();
  job->outcome = SearchJobOutcome{{"/d/a.txt", "/d/b.txt"}, {"ia", "ib"}, 1.234, "Unknown(FastMode)"};
  // A stamped line before the click shows that the click clears the terminal at once.
  window->append_terminal_line(QStringLiteral("[00:00:00] 前の検索"));

  window->search_btn->click();
  // Clearing is synchronous, while the start line waits in the task queue until something pumps
  // it.
  EXPECT_EQ(terminal_messages(*window), QStringList{}) << "cleared at once, start line still queued";
  // The factory is reached only through the finish task, so pumping until a fake exists means that
  // task ran.
  ASSERT_TRUE(pump_until([&] { return !opened.empty(); }));

  FakeResultWindow* result = opened.front();
  EXPECT_EQ(result->parentWidget(), window.get());
  EXPECT_EQ(result->files, (std::vector<std::string>{"/d/a.txt", "/d/b.txt"}));
  EXPECT_EQ(result->infos, (std::vector<std::string>{"ia", "ib"}));
  EXPECT_EQ(result->total_count, QStringLiteral("Unknown(FastMode)"));
  EXPECT_EQ(result->elapsed_time, 1.234);
  EXPECT_EQ(result_windows(), std::vector<RefineTarget*>{result});
  EXPECT_EQ(current_active_window(), result);
  // Only a lower bound is checked, since this test does not fix how often the button is refreshed.
  EXPECT_GE(result->button_updates, 1);
  EXPECT_TRUE(window->refine_check->isChecked());
  // 1.234 seconds prints with two decimals as 1.23, beside the two files.
  EXPECT_EQ(window->file_count_label->text(), QStringLiteral("前回の検索: 結果2件 (1.23秒)"));
  EXPECT_EQ(window->search_btn->text(), IDLE);
  EXPECT_FALSE(is_searching());
  EXPECT_EQ(terminal_messages(*window), QStringList{START_LINE});
}

TEST_F(SearchButton, EmptyResultStillOpensAWindow) {
  use_fake_windows();
  install_job()->outcome = SearchJobOutcome{{}, {}, 0.0, "Unknown(FastMode)"};
  window->search_btn->click();
  ASSERT_TRUE(pump_until([&] { return !opened.empty(); }));
  // Zero files and 0.0 seconds still produce the label, formatted as 0件 and 0.00.
  EXPECT_EQ(window->file_count_label->text(), QStringLiteral("前回の検索: 結果0件 (0.00秒)"));
}

TEST_F(SearchButton, StopQuestionAnsweredNoThenYes) {
  ScriptedDialogs dialogs;
  use_fake_windows();
  auto job = install_job();
  // The worker blocks after recording the request, which keeps the search running for both clicks.
  job->wait = true;

  window->search_btn->click();
  EXPECT_EQ(window->search_btn->text(), RUNNING);
  EXPECT_TRUE(is_searching());
  ASSERT_TRUE(pump_until([&] { return job->seen().size() == 1; }));
  // Drains the start line so that `before` is the baseline the No answer must leave untouched.
  process_ui_tasks();
  const QStringList before = terminal_messages(*window);

  // A click while searching asks before stopping; No leaves the stop flag, the terminal and the
  // caption as they were.
  dialogs.yes_no_answers = {false};
  window->search_btn->click();
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].kind, QStringLiteral("yes_no"));
  EXPECT_EQ(dialogs.calls[0].title, QStringLiteral("停止確認"));
  EXPECT_EQ(dialogs.calls[0].text, QStringLiteral("実行中の検索を停止しますか？"));
  process_ui_tasks();
  EXPECT_FALSE(search_stop_event());
  EXPECT_TRUE(is_searching());
  EXPECT_EQ(terminal_messages(*window), before);
  EXPECT_EQ(window->search_btn->text(), RUNNING);

  dialogs.yes_no_answers = {true};
  window->search_btn->click();
  // Yes sets the stop flag synchronously, but the caption returns only when the worker's finish
  // task runs.
  EXPECT_TRUE(search_stop_event());
  EXPECT_EQ(window->search_btn->text(), RUNNING) << "until the worker finishes";
  ASSERT_TRUE(pump_until([&] { return window->search_btn->text() == IDLE; }));
  // Order: start line, the controller's stop request, then the runner's own stop message.
  EXPECT_EQ(terminal_messages(*window),
            (QStringList{START_LINE, "停止リクエストを送信しました...",
                         "検索がユーザーによって停止されました。"}));
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(result_windows().empty());
  // A stopped search leaves the label at its initial Ready.
  EXPECT_EQ(window->file_count_label->text(), QStringLiteral("Ready"));
  EXPECT_EQ(job->seen().size(), 1u);
}

TEST_F(SearchButton, StopConfirmedAfterTheSearchFinishedStopsNothing) {
  ScriptedDialogs dialogs;
  use_fake_windows();
  auto job = install_job();
  job->wait = true;
  job->outcome = SearchJobOutcome{{"/d/a.txt"}, {"ia"}, 0.5, "Unknown(FastMode)"};
  window->search_btn->click();
  ASSERT_TRUE(pump_until([&] { return job->seen().size() == 1; }));
  process_ui_tasks();

  // The search ends while the question is still open; then the user answers yes.
  dialogs.while_asking = [&] {
    job->release = true;
    QDeadlineTimer deadline(30000);
    while (is_searching() && !deadline.hasExpired())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  dialogs.yes_no_answers = {true};
  window->search_btn->click();
  ASSERT_EQ(dialogs.calls.size(), 1u);
  // The flag stays clear, and no stop line is logged below.
  EXPECT_FALSE(search_stop_event());
  ASSERT_TRUE(pump_until([&] { return opened.size() == 1; }));
  process_ui_tasks();
  EXPECT_EQ(terminal_messages(*window), QStringList{START_LINE});
  EXPECT_EQ(window->search_btn->text(), IDLE);
  EXPECT_FALSE(search_stop_event());
}

TEST_F(SearchButton, WindowLimitLeavesTerminalAndButtonAsTheyWere) {
  use_fake_windows();
  auto job = install_job();
  // Four windows meet the limit and five exceed it; both are refused the same way.
  for (int open_windows : {4, 5}) {
    ScriptedDialogs dialogs;
    std::vector<std::unique_ptr<FakeResultWindow>> windows;
    for (int i = 0; i < open_windows; ++i) {
      // These windows are owned by the vector and have no parent. Their destructors unregister
      // them when the iteration ends, so each round starts from an empty registry.
      windows.push_back(std::make_unique<FakeResultWindow>(nullptr, std::vector<std::string>{}));
      result_windows().push_back(windows.back().get());
    }
    // Unlike a started search, a refused one leaves this line in place.
    window->terminal_text_widget->setPlainText(QStringLiteral("[00:00:00] 前の検索\n"));

    window->search_btn->click();
    process_ui_tasks();
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].kind, QStringLiteral("warning"));
    EXPECT_EQ(dialogs.calls[0].title, QStringLiteral("ウィンドウ数制限"));
    EXPECT_EQ(dialogs.calls[0].text, QStringLiteral("検索結果ウィンドウが上限（4つ）に達しています。"));
    EXPECT_EQ(terminal_messages(*window), QStringList{"前の検索"});
    EXPECT_EQ(window->search_btn->text(), IDLE);
    EXPECT_FALSE(is_searching());
  }
  // Refused clicks never reach the job runner.
  EXPECT_TRUE(job->seen().empty());

  // One window fewer than the limit: the search starts.
  std::vector<std::unique_ptr<FakeResultWindow>> three;
  // Three windows are below the limit; the new result window makes it four.
  for (int i = 0; i < 3; ++i) {
    three.push_back(std::make_unique<FakeResultWindow>(nullptr, std::vector<std::string>{}));
    result_windows().push_back(three.back().get());
  }
  window->search_btn->click();
  ASSERT_TRUE(pump_until([&] { return opened.size() == 1 && !is_searching(); }));
  EXPECT_EQ(result_windows().size(), 4u);
}

TEST_F(SearchButton, WorkerFailureIsReportedAndTheButtonReturns) {
  use_fake_windows();
  install_job()->failure = "ディスクが読めません";
  window->search_btn->click();
  ASSERT_TRUE(pump_until([&] { return !is_searching(); }));
  process_ui_tasks();
  EXPECT_EQ(terminal_messages(*window),
            (QStringList{START_LINE, "スレッドエラー: ディスクが読めません"}));
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(window->search_btn->text(), IDLE);
}

TEST_F(SearchButton, ASearchStartedBeforeTheLastFinishTaskRanKeepsTheStopButton) {
  use_fake_windows();
  auto job = install_job();
  job->outcome = SearchJobOutcome{{"/d/a.txt"}, {"ia"}, 0.5, "Unknown(FastMode)"};
  window->search_btn->click();
  // The worker is done, its finish task still waits in the queue (nothing drains it here).
  QDeadlineTimer deadline(30000);
  // Waits without running UI tasks, so the first search's finish task stays queued while
  // is_searching() is already false.
  while (is_searching() && !deadline.hasExpired())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(is_searching());

  job->wait = true;
  // The second search starts while that finish task is still pending.
  window->search_btn->click();
  ASSERT_TRUE(is_searching()) << "the second click starts the next search";
  ASSERT_TRUE(pump_until([&] { return opened.size() == 1; }));
  // The stale finish task opens its window but must not return the caption to idle while the
  // second search runs.
  EXPECT_EQ(window->search_btn->text(), RUNNING) << "the first search's finish task ran";
  EXPECT_TRUE(is_searching());

  job->release = true;
  // The second finish task runs with no search left, so the caption goes idle.
  ASSERT_TRUE(pump_until([&] { return opened.size() == 2; }));
  EXPECT_EQ(window->search_btn->text(), IDLE);
}

TEST_F(SearchButton, FinishAfterTheMainWindowIsGoneDoesNothing) {
  use_fake_windows();
  auto job = install_job();
  job->wait = true;
  window->search_btn->click();
  ASSERT_TRUE(pump_until([&] { return job->seen().size() == 1; }));
  // The MainWindow is destroyed while the worker is blocked; its later finish task must open no
  // window and register nothing.
  window.reset();
  job->release = true;
  ASSERT_TRUE(pump_until([] { return !is_searching(); }));
  process_ui_tasks();
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(result_windows().empty());
}

TEST_F(SearchButton, RequestCarriesTheRefineListOnlyWithRefineOnAndATarget) {
  use_fake_windows();
  auto job = install_job();
  FakeResultWindow target(nullptr, {"/r/one.txt", "/r/two.txt"});
  // Padding is trimmed, so every case expects folders {"/data"}.
  window->folder_entries[0]->setText(QStringLiteral("  /data  "));
  window->keyword_entries[0]->setText(QStringLiteral("one"));
  window->and_radio->setChecked(true);

  struct Case {
    const char* name;
    bool refine_on;
    bool target;
    std::vector<std::string> refine_list;
  };
  const Case cases[] = {
      {"refine on with a target", true, true, {"/r/one.txt", "/r/two.txt"}},
      {"refine on without a target searches the folders", true, false, {}},
      {"refine off with a target searches the folders", false, true, {}},
  };
  for (const Case& c : cases) {
    // Each case builds the registry from scratch, adding the target and making it active only when
    // the case has one.
    result_windows().clear();
    if (c.target) {
      result_windows().push_back(&target);
      set_active_window(&target);
    } else {
      unregister_result_window(&target);
    }
    window->refine_check->setChecked(c.refine_on);
    const std::size_t before = job->seen().size();
    window->search_btn->click();
    // Waits for both the finished search and this case's request, so an earlier request cannot be
    // mistaken for it.
    ASSERT_TRUE(pump_until([&] { return !is_searching() && job->seen().size() == before + 1; }))
        << c.name;
    process_ui_tasks();
    const SearchJobRequest request = job->seen().back();
    EXPECT_EQ(request.refine, c.refine_on) << c.name;
    EXPECT_EQ(request.refine_list, c.refine_list) << c.name;
    EXPECT_EQ(request.folders, std::vector<std::string>{"/data"}) << c.name;
    EXPECT_EQ(request.mode, "AND") << c.name;
    // Deleting the fakes unregisters them and keeps `opened` free of pointers already freed before
    // TearDown.
    for (FakeResultWindow* fake : opened) delete fake;
    opened.clear();
  }
  unregister_result_window(&target);
}

TEST_F(SearchButton, NoKeyStartsASearch) {
  use_fake_windows();
  auto job = install_job();
  window->show();
  std::vector<QWidget*> targets(window->folder_entries.begin(), window->folder_entries.end());
  targets.insert(targets.end(), window->keyword_entries.begin(), window->keyword_entries.end());
  // Covers a date entry and a size entry besides every folder and keyword entry.
  targets.insert(targets.end(), {window->start_date_entry, window->size_max_entry});
  for (QWidget* target : targets) {
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier,
                      key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r"));
      QApplication::sendEvent(target, &press);
    }
  }
  // The button itself takes the focus like every button, yet Return on it is no shortcut either.
  EXPECT_TRUE(window->search_btn->focusPolicy() & Qt::TabFocus);
  for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(window->search_btn, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(window->search_btn, &release);
  }
  // Runs any queued task, so a search started by a key would show in is_searching() or in the
  // job's requests.
  process_ui_tasks();
  EXPECT_FALSE(is_searching());
  EXPECT_TRUE(job->seen().empty());
}

TEST_F(SearchButton, SecondSearchNarrowsTheNewestWindow) {
  use_fake_windows();
  auto job = install_job();
  job->outcome = SearchJobOutcome{{"/d/a.txt", "/d/b.txt"}, {"", ""}, 0.5, "Unknown(FastMode)"};
  window->folder_entries[0]->setText(QStringLiteral("/d"));
  window->search_btn->click();
  ASSERT_TRUE(pump_until([&] { return opened.size() == 1 && !is_searching(); }));
  // The first search has no active window to refine, so its list is empty.
  EXPECT_TRUE(job->seen()[0].refine_list.empty());

  window->search_btn->click();
  ASSERT_TRUE(pump_until([&] { return opened.size() == 2 && !is_searching(); }));
  // The first finish checked refine and made its window active, so the second search narrows that
  // window's two files.
  EXPECT_TRUE(job->seen()[1].refine);
  EXPECT_EQ(job->seen()[1].refine_list, (std::vector<std::string>{"/d/a.txt", "/d/b.txt"}));
  // Each finished search makes its own window the active one.
  EXPECT_EQ(current_active_window(), opened[1]);
}

}  // namespace
}  // namespace tandrel::testing
