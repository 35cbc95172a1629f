// Deep-tree tests run on a thread whose stack is the common default of 8 MiB, whatever the main
// thread's is, so that they show that a depth fits an ordinary stack.
#ifndef TESK_AST_TEST_EIGHTMIBSTACK_H
#define TESK_AST_TEST_EIGHTMIBSTACK_H

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

namespace vorn {
namespace tesk {
namespace ast {
namespace testing {

// Runs `fn` on a thread with an 8 MiB stack.
inline void runOnEightMiBStack(std::function<void()> fn) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, size_t(8) << 20), 0);
  pthread_t thread;
  auto body = [](void *arg) -> void * {
    (*static_cast<std::function<void()> *>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, &fn), 0);
  EXPECT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attr);
}

}  // namespace testing
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_TEST_EIGHTMIBSTACK_H
