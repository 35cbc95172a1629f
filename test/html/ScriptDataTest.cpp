// The escapes that keep the page's data inert: no text of a tree or a source may end a data
// element or be read as markup, and the sources' bytes stay countable one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/TreeHTML.h"
#include "html/ScriptData.h"
#include "qorv/Context.h"
#include "support/SourceManager.h"
#include "support/raw_ostream.h"

using namespace vorn;
using namespace vorn::tesk::ast;

namespace {

std::string byteString(StringRef text) {
  std::string out;
  raw_string_ostream os(out);
  html::writeByteString(os, text);
  return out;
}

TEST(ScriptDataTest, ByteStringsKeepEveryByteAndNoAngleBracket) {
  struct Case {
    std::string text, written;
  } cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"\"q\" \\ /", R"("\"q\" \\ /")"},
      {"a\nb\tc\rd\x01", R"("a\nb\tc\u000dd\u0001")"},
      {"</script><!--", R"("\u003c/script>\u003c!--")"},
      // Well-formed sequences of two, three and four bytes pass as they are.
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      // A stray byte, a cut sequence, an overlong form and an encoded surrogate: one escape a byte.
      {"a\xff"
       "b",
       R"("a\udcffb")"},
      {"\xe2\x82", R"("\udce2\udc82")"},
      {"\xc0\xaf", R"("\udcc0\udcaf")"},
      {"\xed\xa0\x80", R"("\udced\udca0\udc80")"},
  };
  for (const Case &c : cases) EXPECT_EQ(byteString(c.text), c.written) << c.text;
}

TEST(ScriptDataTest, JSONForScriptEscapesEachAngleBracketOnly) {
  std::string out;
  raw_string_ostream os(out);
  html::writeJSONForScript(os, R"({"a":"</script>","b":"<!--<"})");
  EXPECT_EQ(out, R"({"a":"\u003c/script>","b":"\u003c!--\u003c"})");
}

TEST(ScriptDataTest, HTMLTextEscapesMarkup) {
  std::string out;
  raw_string_ostream os(out);
  html::writeHTMLText(os, "<a href=\"x\">&</a>");
  EXPECT_EQ(out, "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;");
}

// Whatever the texts hold, the page has the elements of its frame and no others: three scripts,
// one style sheet, one title, and no '<' inside the two data elements.
TEST(ScriptDataTest, HostileTextsLeaveThePageFrameAlone) {
  qorv::Context qorvContext;
  Context context(qorvContext);
  const char source[] = "</script><!-- <img src=x onerror=alert(1)>";
  SMRange range(SMLoc::getFromPointer(source), SMLoc::getFromPointer(source + 9));
  auto *name = OpNameDecl::create(context, Name::create(context, "</script><!--", range));
  Decl *decls[] = {name};
  Module *module = Module::create(context, SMLoc::getFromPointer(source), decls);
  SourceManager sources;
  sources.addBufferView("</title>.tesk", StringRef(source, sizeof source - 1));
  HTMLWriteOptions options;
  options.sources = &sources;
  options.title = "</title><script>";
  std::string page;
  raw_string_ostream os(page);
  writeTreeHTML(os, module, options);

  auto count = [&](StringRef needle) {
    size_t n = 0;
    for (size_t at = page.find(needle.str()); at != std::string::npos;
         at = page.find(needle.str(), at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count("<script"), 3u);
  EXPECT_EQ(count("</script>"), 3u);
  EXPECT_EQ(count("<title>"), 1u);
  EXPECT_EQ(count("</title>"), 1u);
  EXPECT_EQ(count("<img"), 0u);
  EXPECT_EQ(count("<!--"), 0u);
  EXPECT_NE(page.find("<title>&lt;/title&gt;&lt;script&gt;</title>"), std::string::npos);
  size_t data = page.find("<script type=\"application/json\" id=\"tesk-tree\">");
  size_t code = page.find("<script>");
  ASSERT_NE(data, std::string::npos);
  ASSERT_NE(code, std::string::npos);
  std::string between = page.substr(data, code - data);
  EXPECT_EQ(std::count(between.begin(), between.end(), '<'), 4) << between;
  EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
}

}  // namespace
