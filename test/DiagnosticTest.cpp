/*
 * Checks the life of a diagnostic from emission to delivery: how notes nest and inherit locations,
 * when an InFlightDiagnostic hands its record to the handler, and that copies share nothing. The
 * fixture installs a handler that stores a copy of each diagnostic it receives. Tests emit through
 * the context's engine and then compare the stored copies, usually as text made by render().
 * Blocks inside the tests matter, because leaving one destroys an InFlightDiagnostic and so
 * triggers a delivery that is still due.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ast/Context.h"
#include "ast/Diagnostic.h"
#include "qorv/Context.h"

namespace {

using vorn::SMLoc;
using vorn::SMRange;
using vorn::tesk::ast::Context;
using vorn::tesk::ast::Diagnostic;
using vorn::tesk::ast::DiagnosticSeverity;
using vorn::tesk::ast::InFlightDiagnostic;

// Only its addresses matter: locations are pointers into this array and are printed as offsets
// from its start.
const char kSource[] = "Pattern { let root = op<test.op>(); erase root; }";

SMRange range(size_t begin, size_t end) {
  return SMRange(SMLoc::getFromPointer(kSource + begin), SMLoc::getFromPointer(kSource + end));
}

const char *severityName(DiagnosticSeverity severity) {
  switch (severity) {
    case DiagnosticSeverity::Error:
      return "error";
    case DiagnosticSeverity::Warning:
      return "warning";
    case DiagnosticSeverity::Note:
      return "note";
    case DiagnosticSeverity::Remark:
      return "remark";
  }
  return "?";
}

// One line per diagnostic, notes indented below their parent, locations as source offsets.
void render(const Diagnostic &diagnostic, std::string &out, int depth = 0) {
  out.append(size_t(depth) * 2, ' ');
  out += severityName(diagnostic.getSeverity());
  SMRange loc = diagnostic.getLocation();
  // The subtraction below is meaningful only for pointers into kSource, so valid locations must
  // come from range(). An invalid one prints no offsets.
  if (loc.isValid()) {
    out += " " + std::to_string(loc.Start.getPointer() - kSource) + "-" +
           std::to_string(loc.End.getPointer() - kSource);
  }
  out += ": " + diagnostic.getMessage().str() + "\n";
  for (const auto &note : diagnostic.getNotes()) render(*note, out, depth + 1);
}

std::string render(const Diagnostic &diagnostic) {
  std::string out;
  render(diagnostic, out);
  return out;
}

class DiagnosticTest : public ::testing::Test {
 protected:
  DiagnosticTest() : context(qorvContext) {
    // Keeping a copy after the call is what the deep copy is for.
    context.getDiagnosticEngine().setHandlerFn(
        [this](Diagnostic &diagnostic) { delivered.push_back(diagnostic); });
  }

  std::string deliveredText() const {
    std::string out;
    for (const Diagnostic &diagnostic : delivered) out += render(diagnostic);
    return out;
  }

  // Declared before `context`, which is constructed from it and must not outlive it.
  qorv::Context qorvContext;
  Context context;
  std::vector<Diagnostic> delivered;
};

TEST_F(DiagnosticTest, HandlerSeesSeverityMessageLocationAndNotesInOrder) {
  {
    InFlightDiagnostic diag =
        context.getDiagnosticEngine().emitError(range(10, 13), "unresolved reference");
    // attachNote returns the note it added, so calls on `first` go one level deeper while calls on
    // `diag` add siblings.
    Diagnostic &first = diag.attachNote("see the operation", range(21, 33));
    diag.attachNote("without a range of its own");
    diag.attachNote("last", range(44, 48));
    // The reference stays valid after its siblings were added.
    Diagnostic &nested = first.attachNote("nested, at its parent's range");
    // A note without a range takes its direct parent's, not the error's: "deepest" prints 0-7 from
    // "deeper", although the error is at 10-13.
    nested.attachNote("deeper", range(0, 7)).attachNote("deepest");
    first.attachNote("second nested", range(36, 41));
    diag.report();
  }
  context.getDiagnosticEngine().emitWarning(range(0, 7), "unused pattern").report();
  context.getDiagnosticEngine().emitRemark(SMRange(), "no location").report();
  context.getDiagnosticEngine().emit(DiagnosticSeverity::Note, range(1, 2), "a bare note").report();

  EXPECT_EQ(deliveredText(),
            "error 10-13: unresolved reference\n"
            "  note 21-33: see the operation\n"
            "    note 21-33: nested, at its parent's range\n"
            "      note 0-7: deeper\n"
            "        note 0-7: deepest\n"
            "    note 36-41: second nested\n"
            "  note 10-13: without a range of its own\n"
            "  note 44-48: last\n"
            "warning 0-7: unused pattern\n"
            "remark: no location\n"
            "note 1-2: a bare note\n");
}

TEST_F(DiagnosticTest, ReportDeliversOnceAndEmptiesTheRecord) {
  InFlightDiagnostic diag = context.getDiagnosticEngine().emitError(range(0, 1), "once");
  EXPECT_TRUE(diag.isInFlight());
  EXPECT_TRUE(delivered.empty());
  diag.report();
  EXPECT_FALSE(diag.isInFlight());
  ASSERT_EQ(delivered.size(), 1u);
  // A second report() finds nothing in flight and must not call the handler again.
  diag.report();
  EXPECT_EQ(delivered.size(), 1u);
  {
    // The same for the destructor: after an explicit report, leaving the block adds nothing, so
    // the total is 2 and not 3.
    InFlightDiagnostic reported = context.getDiagnosticEngine().emitWarning(range(0, 1), "x");
    reported.report();
  }
  EXPECT_EQ(delivered.size(), 2u);
}

TEST_F(DiagnosticTest, UnreportedDiagnosticReportsItselfAtScopeEnd) {
  {
    // Never reported by hand, so nothing may arrive before the closing brace, where the destructor
    // delivers it with its note.
    InFlightDiagnostic diag = context.getDiagnosticEngine().emitWarning(range(2, 5), "dropped?");
    diag.attachNote("kept with it");
    EXPECT_TRUE(delivered.empty());
  }
  EXPECT_EQ(deliveredText(),
            "warning 2-5: dropped?\n"
            "  note 2-5: kept with it\n");
}

TEST_F(DiagnosticTest, AbandonDropsTheDiagnosticAndItsNotes) {
  {
    InFlightDiagnostic diag = context.getDiagnosticEngine().emitError(range(0, 1), "abandoned");
    diag.attachNote("one").attachNote("two").attachNote("three");
    // Abandoning ends the flight without a delivery, so neither the report() below nor the
    // destructor has anything left to send.
    diag.abandon();
    EXPECT_FALSE(diag.isInFlight());
    diag.report();
  }
  EXPECT_TRUE(delivered.empty());
}

TEST_F(DiagnosticTest, WithoutHandlerReportDropsTheDiagnosticForGood) {
  // An empty function removes the fixture's handler.
  context.getDiagnosticEngine().setHandlerFn({});
  EXPECT_FALSE(context.getDiagnosticEngine().getHandlerFn());
  {
    InFlightDiagnostic diag = context.getDiagnosticEngine().emitError(range(0, 1), "unheard");
    diag.attachNote("a").attachNote("b").attachNote("c");
    // Reporting uses up the diagnostic even when nobody listens; if it stayed in flight, the
    // handler installed next would get it from the second report() or at the end of the block.
    diag.report();
    EXPECT_FALSE(diag.isInFlight());
    // A handler installed afterwards must not receive it, neither now nor at scope end.
    context.getDiagnosticEngine().setHandlerFn(
        [this](Diagnostic &diagnostic) { delivered.push_back(diagnostic); });
    diag.report();
  }
  EXPECT_TRUE(delivered.empty());
}

TEST_F(DiagnosticTest, MovingTransfersTheDiagnostic) {
  auto makeError = [&](const char *message) {
    // Returning this local must carry the pending diagnostic out to the caller; leaving the lambda
    // may not deliver it.
    InFlightDiagnostic diag = context.getDiagnosticEngine().emitError(range(0, 1), message);
    diag.attachNote("from the helper");
    return diag;
  };
  {
    InFlightDiagnostic source = makeError("one");
    EXPECT_TRUE(delivered.empty());
    // After the move only `target` may deliver. If `source` stayed in flight, the same error would
    // arrive twice.
    InFlightDiagnostic target(std::move(source));
    EXPECT_FALSE(source.isInFlight());
    EXPECT_TRUE(target.isInFlight());
    source.report();
    EXPECT_TRUE(delivered.empty());

    InFlightDiagnostic empty;
    EXPECT_FALSE(empty.isInFlight());
    empty = std::move(target);  // nothing held before, so nothing delivered
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(empty.getDiagnostic().getMessage(), "one");

    InFlightDiagnostic &alias = empty;
    // Moving onto itself must keep the diagnostic. An assignment that first reported what it holds
    // would deliver "one" here.
    empty = std::move(alias);
    EXPECT_TRUE(empty.isInFlight());
    EXPECT_TRUE(delivered.empty());

    // Onto a full one: the old diagnostic is delivered first, the new one later.
    InFlightDiagnostic second = context.getDiagnosticEngine().emitWarning(range(3, 4), "two");
    // `empty` still holds "one", which must be delivered before it is overwritten or it would be
    // lost. "two" then waits until the block ends.
    empty = std::move(second);
    EXPECT_FALSE(second.isInFlight());
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].getMessage(), "one");
    EXPECT_EQ(empty.getDiagnostic().getMessage(), "two");
  }
  EXPECT_EQ(deliveredText(),
            "error 0-1: one\n"
            "  note 0-1: from the helper\n"
            "warning 3-4: two\n");
}

TEST_F(DiagnosticTest, CopiesAreDeep) {
  std::string expected;
  // Declared outside the block to outlive `original`, and given nested notes so that the
  // assignment has old contents to replace.
  Diagnostic copy(DiagnosticSeverity::Remark, SMRange(), "to be replaced");
  copy.attachNote("replaced note").attachNote("replaced nested note");
  {
    Diagnostic original(DiagnosticSeverity::Error, range(4, 9), "original");
    Diagnostic &note = original.attachNote("note");
    note.attachNote("nested").attachNote("deepest", range(1, 2));
    original.attachNote("second", range(5, 6));
    // Taken before the later note is added, so it describes the state that both copies must keep.
    expected = render(original);

    Diagnostic constructed(original);
    ASSERT_EQ(constructed.getNotes().size(), 2u);
    // Differing addresses at two levels show that nested notes are duplicated too, not just the
    // top list.
    EXPECT_NE(constructed.getNotes()[0].get(), &note);
    EXPECT_NE(constructed.getNotes()[0]->getNotes()[0].get(), note.getNotes()[0].get());
    EXPECT_EQ(render(constructed), expected);

    copy = original;
    // Changing the original afterwards leaves the copies alone.
    note.attachNote("added later");
  }
  // The original and its notes are gone; reading the copy would be a use after free otherwise.
  EXPECT_EQ(render(copy), expected);
  Diagnostic &self = copy;
  // Self-assignment must not drop the notes before copying them from the same object.
  copy = self;
  EXPECT_EQ(render(copy), expected);
}

}  // namespace
