// xbtool run as a program on tables in a temporary directory: what each command prints, and
// that every failure is a message in words and a non-zero exit code.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "xbengine.h"

namespace {

// Code is the tool's exit status, or -1 when it did not exit normally; Out and Err are what it
// wrote to stdout and stderr.
struct Outcome {
  int Code;
  std::string Out;
  std::string Err;
};

// Each embedded single quote becomes '\'' (close the quote, an escaped quote, reopen), so the
// shell passes the text unchanged: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs xbtool from XB_BIN_DIR through the shell with every argument quoted, sends stdout and
// stderr to the files out and err in dir, and reads them back; each run overwrites both files.
Outcome RunTool(const xbtest::TempDir& dir, const std::vector<std::string>& args) {
  std::string command = ShellQuoted(std::string(XB_BIN_DIR) + "/xbtool");
  for (const std::string& a : args) command += " " + ShellQuoted(a);
  command += " >" + ShellQuoted(dir.File("out")) + " 2>" + ShellQuoted(dir.File("err"));
  int status = std::system(command.c_str());
  Outcome o;
  // A tool killed by a signal gives -1, which matches no expected code of 0, 1 or 2.
  o.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.Out = xbtest::ReadText(dir.File("out"));
  o.Err = xbtest::ReadText(dir.File("err"));
  return o;
}

class Xbtool : public ::testing::Test {
 protected:
  // Runs a command that must succeed silently on stderr; returns what it printed.
  std::string Ok(const std::vector<std::string>& args) {
    // Any exit code other than 0, or any text on stderr, fails the test and names the command.
    Outcome o = RunTool(FDir, args);
    EXPECT_EQ(o.Code, 0) << args[0] << ": " << o.Err;
    EXPECT_EQ(o.Err, "") << args[0];
    return o.Out;
  }
  // Always makes T.DBF in the same directory, so it can be called only once per test; create
  // refuses an existing file, as the failure cases show.
  std::string Table(const std::string& spec) {
    std::string path = FDir.File("T.DBF");
    Ok({"create", path, spec});
    return path;
  }
  // Each call overwrites in.csv, so a path it returned earlier now holds the newest text.
  std::string Csv(const std::string& text) {
    std::string path = FDir.File("in.csv");
    xbtest::WriteText(path, text);
    return path;
  }
  xbtest::TempDir FDir;
};

TEST_F(Xbtool, StructListsEveryField) {
  std::string t = Table("CODE,C,8,0;QTY,N,10,2;WHEN,D,8,0;FLAG,L,1,0;NOTE,M,10,0");
  EXPECT_EQ(Ok({"struct", t}), "CODE C 8 0\nQTY N 10 2\nWHEN D 8 0\nFLAG L 1 0\nNOTE M 10 0\n");
}

TEST_F(Xbtool, DumpQuotesEveryValueAndShowsDeletedRecords) {
  std::string t = Table("CODE,C,16,0;QTY,N,10,2;WHEN,D,8,0;FLAG,L,1,0;NOTE,M,10,0");
  // The second row's doubled quotes and comma are kept inside one quoted value; dump doubles the
  // quotes again on output.
  Ok({"append", t,
      Csv("\"A1\",-1.5,20240229,T\r\n\"Say \"\"hi\"\", now\",12345.67,17520914,F\r\n"
          "\"  lead\",0,20000101,T\r\n")});
  // The memo value holds CRLF and quotes; dump shows them inside a single quoted value, with the
  // line break written as is.
  Ok({"replace", t, "2", "NOTE", "line1\r\nline2 \"q\""});
  // Deleting record 2 keeps it in the dump, marked "*" in the DELETED column, while live records
  // show an empty marker.
  Ok({"delete", t, "2"});
  EXPECT_EQ(Ok({"dump", t}),
            "\"RECNO\",\"DELETED\",\"CODE\",\"QTY\",\"WHEN\",\"FLAG\",\"NOTE\"\r\n"
            "\"1\",\"\",\"A1\",\"     -1.50\",\"20240229\",\"T\",\"\"\r\n"
            "\"2\",\"*\",\"Say \"\"hi\"\", now\",\"  12345.67\",\"17520914\",\"F\","
            "\"line1\r\nline2 \"\"q\"\"\"\r\n"
            "\"3\",\"\",\"  lead\",\"      0.00\",\"20000101\",\"T\",\"\"\r\n");
}

// With no records the dump still writes the header line, which includes the RECNO and DELETED
// columns.
TEST_F(Xbtool, DumpOfAnEmptyTableIsTheHeaderLine) {
  std::string t = Table("CODE,C,8,0");
  EXPECT_EQ(Ok({"dump", t}), "\"RECNO\",\"DELETED\",\"CODE\"\r\n");
}

// Character results keep the field's padding, as UPPER(CODE) shows; numbers print without padding;
// logicals print as T or F.
TEST_F(Xbtool, EvalPrintsOneValuePerRecordByType) {
  std::string t = Table("CODE,C,8,0;QTY,N,10,2;FLAG,L,1,0");
  Ok({"append", t, Csv("\"ab\",1.5,T\r\n\"CD\",-20,F\r\n")});
  struct Case {
    const char* expression;
    const char* output;
  } cases[] = {
      {"UPPER(CODE)", "AB      \nCD      \n"},
      {"TRIM(CODE) + \"!\"", "ab!\nCD!\n"},
      {"QTY * 2", "3\n-40\n"},
      {"QTY > 0 .AND. FLAG", "T\nF\n"},
      {"RECNO()", "1\n2\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ok({"eval", t, c.expression}), c.output) << c.expression;
}

TEST_F(Xbtool, PackRemovesDeletedRecordsAndZapRemovesAll) {
  std::string t = Table("CODE,C,4,0");
  Ok({"append", t, Csv("a\r\nb\r\nc\r\nd\r\n")});
  // delete takes several record numbers in one call; after pack, the surviving records b and d are
  // renumbered 1 and 2.
  Ok({"delete", t, "1", "3"});
  Ok({"pack", t});
  EXPECT_EQ(Ok({"dump", t}),
            "\"RECNO\",\"DELETED\",\"CODE\"\r\n\"1\",\"\",\"b\"\r\n\"2\",\"\",\"d\"\r\n");
  Ok({"zap", t});
  EXPECT_EQ(Ok({"dump", t}), "\"RECNO\",\"DELETED\",\"CODE\"\r\n");
}

// Usage errors exit with 2 and every other failure with 1; each message must start with the given
// prefix and end in a newline.
TEST_F(Xbtool, FailuresAreWordsOnStderrAndANonZeroExit) {
  std::string t = Table("CODE,C,4,0;QTY,N,6,2");
  Ok({"append", t, Csv("a,1\r\n")});
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* errorStart;
  } cases[] = {
      {{}, 2, "Usage: xbtool"},
      {{"frobnicate", t}, 2, "xbtool: unknown command \"frobnicate\""},
      {{"dump"}, 2, "usage: xbtool dump T"},
      {{"eval", t}, 2, "usage: xbtool eval T EXPR"},
      {{"dump", FDir.File("MISSING.DBF")}, 1, "xbtool: cannot open "},
      {{"create", t, "CODE,C,4,0"}, 1, "xbtool: cannot create "},
      {{"create", FDir.File("B.DBF"), "CODE,X,4,0"}, 1, "xbtool: cannot create "},
      {{"append", t, FDir.File("missing.csv")}, 1, "xbtool: cannot append "},
      {{"eval", t, "QTY +"}, 1, "xbtool: invalid expression \"QTY +\""},
      {{"delete", t, "2"}, 1, "xbtool: no record 2 in "},
      {{"delete", t, "x"}, 1, "xbtool: not a record number: \"x\""},
      {{"replace", t, "1", "NOPE", "v"}, 1, "xbtool: no field NOPE in "},
  };
  for (const Case& c : cases) {
    Outcome o = RunTool(FDir, c.args);
    std::string label = c.args.empty() ? "(no arguments)" : c.args[0];
    EXPECT_EQ(o.Code, c.code) << label;
    // rfind(prefix, 0) returns 0 only when Err starts with the prefix.
    EXPECT_EQ(o.Err.rfind(c.errorStart, 0), 0u) << label << ": " << o.Err;
    EXPECT_EQ(o.Err.back(), '\n') << label;
  }
  // None of the failures changed the table.
  EXPECT_EQ(Ok({"dump", t}),
            "\"RECNO\",\"DELETED\",\"CODE\",\"QTY\"\r\n\"1\",\"\",\"a\",\"  1.00\"\r\n");
}

// A value the field cannot hold is an error of the tool naming the field, not a stored text.
TEST_F(Xbtool, ReplaceRefusesWhatIsNoValueOfTheField) {
  std::string t = Table("CODE,C,4,0;AMT,N,10,2");
  Ok({"append", t, Csv("a,1\r\n")});
  struct Case {
    const char* value;
    const char* error;
  } cases[] = {
      {"abc",
       "xbtool: cannot replace AMT of record 1: Value \"abc\" is not a number for field "
       "AMT N(10,2)\n"},
      {"12345678.9",
       "xbtool: cannot replace AMT of record 1: Value 12345678.9 does not fit "
       "field AMT N(10,2)\n"},
  };
  // Each refused value must give exit code 1 and the whole stderr text, naming the field, the
  // record and the reason.
  for (const Case& c : cases) {
    Outcome o = RunTool(FDir, {"replace", t, "1", "AMT", c.value});
    EXPECT_EQ(o.Code, 1) << c.value;
    EXPECT_EQ(o.Err, c.error);
  }
  // 0.015 is accepted and stored rounded to the field's two decimals, showing in the dump as 0.02.
  Ok({"replace", t, "1", "AMT", "0.015"});
  EXPECT_EQ(Ok({"dump", t}),
            "\"RECNO\",\"DELETED\",\"CODE\",\"AMT\"\r\n\"1\",\"\",\"a\",\"      0.02\"\r\n");
}

// A header that promises more records than the file holds: the tool works on those it has
// and says so, naming the file once; a failed open names it once too.
TEST_F(Xbtool, OpeningShowsTheRepairAndNamesTheFileOnce) {
  std::string t = Table("CODE,C,4,0");
  Ok({"append", t, Csv("a\r\nb\r\n")});
  std::vector<uint8_t> bytes = xbtest::ReadBytes(t);
  // Only the low byte of the count changes; the file still holds just the two records appended
  // above.
  bytes[4] = 5;  // the record count, little-endian
  xbtest::WriteBytes(t, bytes);
  // Called directly rather than through Ok, because the repair notice goes to stderr even though
  // the exit code is 0.
  Outcome o = RunTool(FDir, {"dump", t});
  EXPECT_EQ(o.Code, 0);
  EXPECT_EQ(o.Out, "\"RECNO\",\"DELETED\",\"CODE\"\r\n\"1\",\"\",\"a\"\r\n\"2\",\"\",\"b\"\r\n");
  EXPECT_EQ(o.Err, "xbtool: " + t +
                       ": opened with a repair: the header counts 5 records but the file holds 2 "
                       "complete ones; the table has those 2\n");

  std::string missing = FDir.File("MISSING.DBF");
  // A failed open must name the file once, followed by the reason.
  o = RunTool(FDir, {"dump", missing});
  EXPECT_EQ(o.Code, 1);
  EXPECT_EQ(o.Err, "xbtool: cannot open " + missing + ": file not found\n");
  std::string junk = FDir.File("JUNK.DBF");
  xbtest::WriteText(junk, "junk");
  o = RunTool(FDir, {"dump", junk});
  EXPECT_EQ(o.Code, 1);
  EXPECT_EQ(o.Err, "xbtool: cannot open " + junk + ": file is too short to be a table\n");
}

// The exclusive commands hold the table's OS lock; a table another program has open exclusive
// is refused, not written beside it.
TEST_F(Xbtool, ExclusiveCommandsAreRefusedWhileAnotherProgramHoldsTheTable) {
  std::string t = Table("CODE,C,4,0");
  Ok({"append", t, Csv("a\r\nb\r\n")});
  ASSERT_TRUE(Ok({"delete", t, "1"}).empty());
  // This process holds the table exclusively through the C entries, so the tool, running as
  // another process, must fail to open it for pack and zap.
  int area = xb_UseEx(t.c_str(), "HELD", XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, XB_COMMIT_NORMAL);
  ASSERT_GT(area, 0) << xb_ErrorText();
  for (const char* command : {"pack", "zap"}) {
    Outcome o = RunTool(FDir, {command, t});
    EXPECT_EQ(o.Code, 1) << command;
    EXPECT_EQ(o.Err.rfind("xbtool: cannot open " + t, 0), 0u) << o.Err;
  }
  // The area is closed so that the closing dump can open the table and confirm that neither pack
  // nor zap changed it.
  xb_Select(area);
  xb_Close();
  EXPECT_EQ(Ok({"dump", t}),
            "\"RECNO\",\"DELETED\",\"CODE\"\r\n\"1\",\"*\",\"a\"\r\n\"2\",\"\",\"b\"\r\n");
}

// Tables of the later versions: struct shows the field flags and hides the null flags field,
// dump gives every type as text and null as .NULL., replace --null stores it.
TEST_F(Xbtool, LaterVersionTablesShowFlagsTypesAndNull) {
  // The fixture is copied into the temporary directory, and the commands read the copy.
  std::string fixture = xbtest::CopyFixture("vfp/startuptools.dbf", FDir.path());  // no index
  // The ID line shows binary and autoinc with next 3 and step 1; the null flags field is not
  // listed.
  EXPECT_EQ(Ok({"struct", fixture}),
            "ID I 4 0 binary autoinc next 3 step 1\nPRGNAME C 60 0\nSTARTUP L 1 0\n");
  EXPECT_EQ(Ok({"dump", fixture}),
            "\"RECNO\",\"DELETED\",\"ID\",\"PRGNAME\",\"STARTUP\"\r\n"
            "\"1\",\"\",\"1\",\"Thor_Tool_PEME_LaunchPEMEditor.PRG\",\"F\"\r\n"
            "\"2\",\"\",\"2\",\"Thor_Tool_sssssssaaa.PRG\",\"T\"\r\n");

  // Fixed-size types omit the width, and the NULL suffix lets NOTE hold the null value.
  std::string t = Table("ID,I;AMT,Y;WHEN,T;NAME,V,6;RAW,Q,2;NOTE,C,4,0,NULL;TEXT,M");
  EXPECT_EQ(Ok({"struct", t}),
            "ID I 4 0 binary\nAMT Y 8 4 binary\nWHEN T 8 0 binary\nNAME V 6 0\n"
            "RAW Q 2 0 binary\nNOTE C 4 0 null\nTEXT M 4 0\n");
  // The all-empty second row stores 0 in the numeric fields and empty text in the others, as the
  // dump below shows.
  Ok({"append", t, Csv("-5,1.25,20240229 08:30:00,ab  ,0aff,x\r\n,,,,,\r\n")});
  Ok({"replace", t, "1", "TEXT", "memo"});
  // The value --null stores the null value instead of text, which dump shows as .NULL.
  Ok({"replace", t, "2", "NOTE", "--null"});
  EXPECT_EQ(Ok({"dump", t}),
            "\"RECNO\",\"DELETED\",\"ID\",\"AMT\",\"WHEN\",\"NAME\",\"RAW\",\"NOTE\",\"TEXT\"\r\n"
            "\"1\",\"\",\"-5\",\"1.2500\",\"20240229083000\",\"ab  \",\"0AFF\",\"x\",\"memo\"\r\n"
            "\"2\",\"\",\"0\",\"0.0000\",\"\",\"\",\"\",\".NULL.\",\"\"\r\n");
  // ID was not declared NULL, so storing the null value in it is refused with exit code 1.
  Outcome o = RunTool(FDir, {"replace", t, "1", "ID", "--null"});
  EXPECT_EQ(o.Code, 1);
  EXPECT_EQ(o.Err, "xbtool: cannot replace ID of record 1: field ID cannot hold the null value\n");
}

}  // namespace
