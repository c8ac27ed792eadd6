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

std::map<QString, TestFactory>& registry() {
  static std::map<QString, TestFactory> tests;
  return tests;
}

}  // namespace

bool registerTest(const char* file, TestFactory factory) {
  QString topic = QFileInfo(QString::fromUtf8(file)).completeBaseName();
  if (topic.startsWith("tst_")) topic = topic.mid(4);
  registry().emplace(topic, std::move(factory));
  return true;
}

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
  for (auto& [topic, factory] : tests) {
    if (!only.isEmpty() && topic != only) continue;
    auto object = factory();
    failures += QTest::qExec(object.get(), static_cast<int>(rest.size()), rest.data());
  }
  return failures == 0 ? 0 : 1;
}
