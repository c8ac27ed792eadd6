#pragma once
// Test classes register themselves by file; the program runs the one named by its first
// argument (the file's topic: tst_<topic>.cpp), or every one when none is named.

#include <QObject>
#include <functional>
#include <memory>

namespace norvale::test {

using TestFactory = std::function<std::unique_ptr<QObject>()>;

bool registerTest(const char* file, TestFactory factory);

// The exit code of a topic whose every test was skipped (CTest counts it as skipped, not passed).
inline constexpr int kTopicSkipped = 77;
void markTopicSkipped();

}  // namespace norvale::test

// Skips the whole topic, from its initTestCase: for a topic that needs what this run lacks.
#define NORVALE_SKIP_TOPIC(reason)       \
  do {                                   \
    ::norvale::test::markTopicSkipped(); \
    QSKIP(reason);                       \
  } while (false)

#define NORVALE_TEST(Class)                                          \
  [[maybe_unused]] static const bool norvaleTestRegistered_##Class = \
      ::norvale::test::registerTest(__FILE__, [] { return std::unique_ptr<QObject>(new Class); });
