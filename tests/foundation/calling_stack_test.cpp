/*
 * Checks CCallingStack as a trace of stage letters: AppendByte adds one letter, Assign sets a
 * whole text, Clear empties it, and Verify returns 0 only when the expected text matches the whole
 * trace.
 */
#include "foundation/calling_stack.h"

#include "tests/common/qt_printers.h"

#include <gtest/gtest.h>

TEST(CallingStackTest, StagesAppendTheirLettersAndCheckTheOnesBefore)
{
    CCallingStack stack;
    EXPECT_EQ(stack.Verify("a"), CCallingStack::TextDiffers);
    stack.AppendByte('a');
    EXPECT_EQ(stack.Verify("a"), 0);
    stack.AppendByte('b');
    EXPECT_EQ(stack.Verify("ab"), 0);
    // A prefix of the trace, or the same letters in another order, both differ.
    EXPECT_EQ(stack.Verify("a"), CCallingStack::TextDiffers);
    EXPECT_EQ(stack.Verify("ba"), CCallingStack::TextDiffers);
    stack.Clear();
    EXPECT_EQ(stack.Verify("ab"), CCallingStack::TextDiffers);
}

TEST(CallingStackTest, AssignKeepsTextAndComplement)
{
    CCallingStack stack;
    stack.Assign("abcdefghij");
    EXPECT_EQ(stack.Verify("abcdefghij"), 0);
    EXPECT_EQ(stack.Text(), QByteArray("abcdefghij"));
}

TEST(CallingStackTest, EmbeddedZeroLeavesLengthsApart)
{
    CCallingStack stack;
    stack.Assign(QByteArray("ab\0c", 4));
    EXPECT_EQ(stack.Text(), QByteArray("ab"));
    // Text stops at the zero while the length kept from Assign still counts four bytes.
    EXPECT_EQ(stack.Verify("ab"), CCallingStack::LengthMismatch);
    // An empty expectation is never checked.
    EXPECT_EQ(stack.Verify(QByteArray()), 0);
}
