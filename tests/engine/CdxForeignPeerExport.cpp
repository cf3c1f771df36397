// Writes changed copies of index files another program wrote, for the peer test
// tests/peers/cdx_foreign_writes.sh, which has an independent reader walk their tags. Runs only
// when XB_CDX_FOREIGN_PEER_OUT names the directory to write to.
//
// manifest lines (TAB-separated):
//   walk  FILE  TAG  RECNOS   the tag's entries, first to last, have the record numbers listed
//                             (one a line) in the file RECNOS, as this engine walks them
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "EngineTestUtil.h"

namespace xbtest {
namespace {

std::vector<int> WalkTag() {
  std::vector<int> recnos;
  for (xb_GoTop(); !xb_Eof() && recnos.size() < 100000; xb_Skip(1)) recnos.push_back(xb_RecNo());
  return recnos;
}

class CdxForeignPeerExport : public EngineTest {};

// Integer values changed, records appended (enough to split leaves and interior nodes), one
// deleted: the other program's files, kept up to date in place.
TEST_F(CdxForeignPeerExport, ChangedFixtures) {
  const char* out = std::getenv("XB_CDX_FOREIGN_PEER_OUT");
  if (!out) GTEST_SKIP() << "XB_CDX_FOREIGN_PEER_OUT is not set";
  std::ofstream manifest(std::string(out) + "/manifest");
  xb_SetDeleted(0);
  const std::pair<const char*, const char*> tables[] = {{"menutools", "ID"},
                                                        {"toolhotkeyassignments", "HOTKEYID"}};
  for (const auto& [table, field] : tables) {
    SCOPED_TRACE(table);
    for (const char* extension : {".dbf", ".cdx", ".fpt"}) {
      std::string name = std::string("vfp/") + table + extension;
      if (std::ifstream(FixturesDir() + "/" + name)) CopyFixture(name, out);
    }
    std::string dbf = std::string(out) + "/" + table + ".dbf";
    ASSERT_GT(xb_UseEx(dbf.c_str(), nullptr, XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, XB_COMMIT_NORMAL), 0)
        << xb_ErrorText();
    int offset = xb_FieldOffset(field) - 1;  // 1-based
    std::vector<char> record(size_t(xb_RecSize()) + 1);
    auto putInteger = [&](int recno, int32_t value) {
      ASSERT_NE(xb_Go(recno), 0);
      xb_GetRecord(record.data());
      std::memcpy(record.data() + offset, &value, 4);
      ASSERT_NE(xb_PutRecord(record.data()), 0) << xb_ErrorText();
    };
    putInteger(2, -7);
    putInteger(9, 123456);
    int count = xb_RecCount();
    for (int i = 0; i < 600; ++i) {
      ASSERT_NE(xb_AppendBlank(), 0) << xb_ErrorText();
      putInteger(count + 1 + i, (i * 7919) % 1009 - 500);
    }
    ASSERT_NE(xb_Go(5), 0);
    ASSERT_NE(xb_Delete(), 0);
    ASSERT_NE(xb_Commit(), 0);
    ASSERT_EQ(xb_UnusableTagCount(), 0);
    for (int order = 1; order <= xb_SysProp(XB_PROP_ORDER_COUNT, 0); ++order) {
      xb_SetOrder(order);
      std::string tag = xb_TagName(order);
      std::string list = std::string(table) + "." + tag + ".recnos";
      std::ofstream recnos(std::string(out) + "/" + list);
      for (int r : WalkTag()) recnos << r << "\n";
      manifest << "walk\t" << table << ".cdx\t" << tag << "\t" << list << "\n";
    }
    ASSERT_NE(xb_Close(), 0);
  }
}

}  // namespace
}  // namespace xbtest
