#pragma once
// Test classes register themselves by file; the program runs the one named by its first
// argument (the file's topic: tst_<topic>.cpp), or every one when none is named.

#include <QObject>
#include <functional>
#include <memory>

namespace norvale::test {

using TestFactory = std::function<std::unique_ptr<QObject>()>;

bool registerTest(const char* file, TestFactory factory);

}  // namespace norvale::test

#define NORVALE_TEST(Class)                                          \
  [[maybe_unused]] static const bool norvaleTestRegistered_##Class = \
      ::norvale::test::registerTest(__FILE__, [] { return std::unique_ptr<QObject>(new Class); });
