#pragma once
// The limit of QtTest's waits that name none (QTRY_VERIFY, QTRY_COMPARE, ...), for every QtTest
// program of the tree: included after Qt's test header by the precompiled header they share.
//
// Such a wait ends as soon as what it waits for is there; its limit only decides when a test
// that waits in vain gives up. Qt's own five seconds are short for a machine that runs a
// sanitizer build beside other builds (a step that takes milliseconds can take seconds there), so
// a test could fail by time alone. A check whose meaning is a time (a timer of the program's own)
// names its limit, or better runs on the test clock (tests/support/ManualClock.h).
#include <QtTest/QtTest>

namespace corvanetest {
constexpr int kTryTimeoutMs = 30000;
} // namespace corvanetest

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, corvanetest::kTryTimeoutMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression)                                                      \
    QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, corvanetest::kTryTimeoutMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected)                                                               \
    QTRY_COMPARE_WITH_TIMEOUT(expr, expected, corvanetest::kTryTimeoutMs)
#undef QTRY_COMPARE_EQ
#define QTRY_COMPARE_EQ(left, right)                                                               \
    QTRY_COMPARE_EQ_WITH_TIMEOUT(left, right, corvanetest::kTryTimeoutMs)
#undef QTRY_COMPARE_NE
#define QTRY_COMPARE_NE(left, right)                                                               \
    QTRY_COMPARE_NE_WITH_TIMEOUT(left, right, corvanetest::kTryTimeoutMs)
#undef QTRY_COMPARE_LT
#define QTRY_COMPARE_LT(left, right)                                                               \
    QTRY_COMPARE_LT_WITH_TIMEOUT(left, right, corvanetest::kTryTimeoutMs)
#undef QTRY_COMPARE_LE
#define QTRY_COMPARE_LE(left, right)                                                               \
    QTRY_COMPARE_LE_WITH_TIMEOUT(left, right, corvanetest::kTryTimeoutMs)
#undef QTRY_COMPARE_GT
#define QTRY_COMPARE_GT(left, right)                                                               \
    QTRY_COMPARE_GT_WITH_TIMEOUT(left, right, corvanetest::kTryTimeoutMs)
#undef QTRY_COMPARE_GE
#define QTRY_COMPARE_GE(left, right)                                                               \
    QTRY_COMPARE_GE_WITH_TIMEOUT(left, right, corvanetest::kTryTimeoutMs)
