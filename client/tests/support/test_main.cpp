/*
 * Holds the table of test topics and the main() that runs them one after another with QtTest.
 * Registration happens during static initialisation, before main() reads the table.
 */
#include "support/test_main.h"

#include <QApplication>
#include <QFileInfo>
#include <QTest>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace norvale::test {
namespace {

// A function-local static is built on first use, so registration works whichever source's statics
// are set up first.
std::map<QString, TestFactory>& registry() {
  static std::map<QString, TestFactory> tests;
  return tests;
}

bool topicSkipped = false;

}  // namespace

bool registerTest(const char* file, TestFactory factory) {
  // "tst_cart.cpp" gives the topic "cart". Should two files give the same topic, emplace keeps the
  // first.
  QString topic = QFileInfo(QString::fromUtf8(file)).completeBaseName();
  if (topic.startsWith("tst_")) topic = topic.mid(4);
  registry().emplace(topic, std::move(factory));
  return true;
}

void markTopicSkipped() { topicSkipped = true; }

}  // namespace norvale::test

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  auto& tests = norvale::test::registry();
  // tst_client_<folder> [topic] [QtTest arguments...]
  std::vector<char*> rest{argv[0]};
  QString only;
  if (argc > 1 && argv[1][0] != '-') {
    only = QString::fromUtf8(argv[1]);
    if (!tests.contains(only)) {
      std::fprintf(stderr, "no test topic \"%s\"\n", argv[1]);
      return 2;
    }
    for (int i = 2; i < argc; ++i) rest.push_back(argv[i]);
  } else {
    for (int i = 1; i < argc; ++i) rest.push_back(argv[i]);
  }
  int failures = 0;
  int ran = 0;
  int skipped = 0;
  for (auto& [topic, factory] : tests) {
    if (!only.isEmpty() && topic != only) continue;
    auto object = factory();
    // The flag is shared by all topics, so it is cleared before each run.
    norvale::test::topicSkipped = false;
    failures += QTest::qExec(object.get(), static_cast<int>(rest.size()), rest.data());
    ++ran;
    skipped += norvale::test::topicSkipped;
  }
  if (failures != 0) return 1;
  // One skipped topic out of two still gives 0; the skip code needs every topic that ran to be
  // skipped.
  return ran > 0 && skipped == ran ? norvale::test::kTopicSkipped : 0;
}
