// The bootloader part of the root message: its flags, the write, read,
// erase, partition-length and set-key requests, and the partition and status
// enums.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "message_cases.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "protocol/protos/bootloader/bootloader.hpp"
#include "protocol/protos/bootloader/bootloader_enums.hpp"
#include "protocol/protos/bootloader/erase.hpp"
#include "protocol/protos/bootloader/read.hpp"
#include "protocol/protos/bootloader/write.hpp"

namespace vaxo::protocol::protos::bootloader {
namespace {

using vaxo::testing::countingBytes;
using vaxo::testing::countingHex;
using vaxo::testing::encodeHex;
using vaxo::testing::errorCase;
using vaxo::testing::readCase;
using vaxo::testing::wireCase;
using vaxo::testing::writeOnlyCase;

using Partition = Partitions::Partition;
using Status = Statuses::Status;

const std::string kBlockHeader = "08 01 10 80 02 18 80 02 28 01 20 00 42 80 02 ";

// Block 1 of an upload: 256 bytes at offset 256, more to come.
void fillBlock(Write& m) {
  const std::vector<std::byte> data = countingBytes(256);
  m.setData(data).setIsLastPacket(false).setPartition(Partition::APPLICATION);
  m.setLength(256).setOffset(256).setSequenceNumber(1);
}

TEST(BootloaderMessagesTest, WireAndJsonExamples) {
  vaxo::testing::expectWireCases({
      wireCase<Write>("write: new", nullptr, "", "{}"),
      wireCase<Write>(
          "write: every field, status before the last-block flag",
          [](Write& m) {
            const std::vector<std::byte> data = vaxo::testing::fromHex("01");
            m.setDebug("d").setData(data).setIsLastPacket(true).setStatus(Status::ERROR);
            m.setPartition(Partition::APPLICATION).setLength(3).setOffset(2).setSequenceNumber(1);
          },
          "08 01 10 02 18 03 28 01 50 01 20 01 42 01 01 5A 01 64",
          R"({"sequenceNumber":1,"offset":2,"length":3,"partition":"APPLICATION","status":"ERROR",)"
          R"("isLastPacket":true,"data":"AQ==","debug":"d"})"),
      wireCase<Write>("write: a full block, partition before the last-block flag", fillBlock,
                      kBlockHeader + countingHex(256)),
      wireCase<Write>(
          "write: a request's JSON",
          [](Write& m) {
            const std::vector<std::byte> data = vaxo::testing::fromHex("01 02 03");
            m.setData(data).setIsLastPacket(true).setPartition(Partition::APPLICATION);
            m.setLength(3).setOffset(512).setSequenceNumber(2);
          },
          "08 02 10 80 04 18 03 28 01 20 01 42 03 01 02 03",
          R"({"sequenceNumber":2,"offset":512,"length":3,"partition":"APPLICATION","isLastPacket":true,"data":"AQID"})"),
      wireCase<Write>(
          "write: an answer's JSON", [](Write& m) { m.setDebug("bad \"crc\"\n").setStatus(Status::ERROR); },
          "50 01 5A 0A 62 61 64 20 22 63 72 63 22 0A", R"({"status":"ERROR","debug":"bad \"crc\"\n"})"),
      wireCase<Write>(
          "write: a present false flag", [](Write& m) { m.setIsLastPacket(false); }, "20 00",
          R"({"isLastPacket":false})"),
      wireCase<Write>(
          "write: empty data and debug",
          [](Write& m) {
            m.setDebug("");
            m.setData(std::span<const std::byte>());
          },
          "42 00 5A 00", R"({"data":"","debug":""})"),
      wireCase<Write>(
          "write: offset 2^31 prints unsigned", [](Write& m) { m.setOffset(0x80000000u); }, "10 80 80 80 80 08",
          R"({"offset":2147483648})"),
      writeOnlyCase<Write>(
          "write: partition 7 set directly", [](Write& m) { m.setPartition(7); }, "28 07", R"({"partition":7})"),
      writeOnlyCase<Write>(
          "write: a negative status", [](Write& m) { m.setStatus(-1); }, "50 FF FF FF FF FF FF FF FF FF 01",
          R"({"status":-1})"),
      wireCase<Write>(
          "write: non-ASCII debug counts its bytes", [](Write& m) { m.setDebug("\u00fcber"); }, "5A 05 C3 BC 62 65 72"),
      wireCase<Read>(
          "read: offset, length, partition", [](Read& m) { m.setPartition(Partition::APPLICATION).setLength(4).setOffset(256); },
          "10 80 02 18 04 08 01", R"({"offset":256,"length":4,"partition":"APPLICATION"})"),
      wireCase<Read>(
          "read: every field, partition after the length",
          [](Read& m) {
            const std::vector<std::byte> data = vaxo::testing::fromHex("01");
            m.setDebug("d").setData(data).setStatus(Status::ERROR).setPartition(Partition::APPLICATION);
            m.setLength(3).setOffset(2);
          },
          "10 02 18 03 08 01 50 01 42 01 01 5A 01 64",
          R"({"offset":2,"length":3,"partition":"APPLICATION","status":"ERROR","data":"AQ==","debug":"d"})"),
      wireCase<Read>(
          "read: empty data", [](Read& m) { m.setData(std::span<const std::byte>()); }, "42 00", R"({"data":""})"),
      wireCase<Read>(
          "read: offset 2^31", [](Read& m) { m.setOffset(0x80000000u); }, "10 80 80 80 80 08",
          R"({"offset":2147483648})"),
      wireCase<Read>(
          "read: the answer fields last",
          [](Read& m) {
            m.setDebug("ok").setStatus(Status::OUT_OF_RANGE);
            const std::vector<std::byte> data = vaxo::testing::fromHex("FF");
            m.setData(data).setPartition(Partition::BOOTLOADER);
          },
          "08 03 50 02 42 01 FF 5A 02 6F 6B",
          R"({"partition":"BOOTLOADER","status":"OUT_OF_RANGE","data":"/w==","debug":"ok"})"),
      wireCase<SetKey>("set key: status OK", [](SetKey& m) { m.setStatus(Status::OK); }, "50 00", R"({"status":"OK"})"),
      wireCase<SetKey>(
          "set key: status before key",
          [](SetKey& m) {
            const std::vector<std::byte> key = vaxo::testing::fromHex("AB CD");
            m.setKey(key).setDebug("d").setStatus(Status::OK);
          },
          "50 00 0A 02 AB CD 5A 01 64", R"({"status":"OK","key":"q80=","debug":"d"})"),
      wireCase<Erase>("erase: new", nullptr, "", "{}"),
      wireCase<Erase>("erase: status OK", [](Erase& m) { m.setStatus(Status::OK); }, "50 00", R"({"status":"OK"})"),
      wireCase<Erase>("erase: empty debug", [](Erase& m) { m.setDebug(""); }, "5A 00", R"({"debug":""})"),
      wireCase<Erase>(
          "erase: all three", [](Erase& m) { m.setDebug("x").setStatus(Status::ERROR).setPartition(Partition::DATABASE); },
          "08 02 50 01 5A 01 78", R"({"partition":"DATABASE","status":"ERROR","debug":"x"})"),
      wireCase<PartitionLengthRequest>(
          "partition length: the length first",
          [](PartitionLengthRequest& m) {
            m.setDebug("").setStatus(Status::OK).setPartition(Partition::APPLICATION).setLength(300);
          },
          "10 AC 02 08 01 50 00 5A 00", R"({"length":300,"partition":"APPLICATION","status":"OK","debug":""})"),
      wireCase<PartitionLengthRequest>(
          "partition length: all 32 bits print unsigned", [](PartitionLengthRequest& m) { m.setLength(0xFFFFFFFFu); },
          "10 FF FF FF FF 0F", R"({"length":4294967295})"),
      wireCase<Bootloader>("bootloader: new", nullptr, "", "{}"),
      wireCase<Bootloader>(
          "bootloader: an empty erase part", [](Bootloader& m) { (void)m.getMutableErase(); }, "1A 00",
          R"({"erase":{}})"),
      wireCase<Bootloader>(
          "bootloader: present false flags", [](Bootloader& m) { m.setStayInBootloader(false).setBootApplication(false); },
          "50 00 58 00", R"({"bootApplication":false,"stayInBootloader":false})"),
      wireCase<Bootloader>(
          "bootloader: both flags", [](Bootloader& m) { m.setStayInBootloader(true).setBootApplication(true); },
          "50 01 58 01", R"({"bootApplication":true,"stayInBootloader":true})"),
      wireCase<Bootloader>(
          "bootloader: a block, the flag before the write part",
          [](Bootloader& m) {
            fillBlock(m.getMutableWrite());
            m.setStayInBootloader(true);
          },
          "58 01 12 8F 02 " + kBlockHeader + countingHex(256)),
      wireCase<Bootloader>(
          "bootloader: every part in presence order",
          [](Bootloader& m) {
            m.getMutableSetKey().setStatus(Status::OK);
            m.getMutablePartitionLengthRequest().setLength(1);
            m.getMutableErase().setPartition(Partition::ALL);
            m.getMutableWrite().setSequenceNumber(0);
            m.getMutableRead().setOffset(0);
            m.setBootApplication(true);
          },
          "50 01 0A 02 10 00 12 02 08 00 1A 02 08 00 22 02 10 01 2A 02 50 00",
          R"({"bootApplication":true,"read":{"offset":0},"write":{"sequenceNumber":0},"erase":{"partition":"ALL"},)"
          R"("partitionLengthRequest":{"length":1},"setKey":{"status":"OK"}})"),
  });
}

// Every field of a Write reads 0, false or empty in a new message and after a clear.
TEST(BootloaderMessagesTest, WriteDefaultsAreZero) {
  Write fresh;
  Write cleared;
  const std::vector<std::byte> data = vaxo::testing::fromHex("01");
  cleared.setDebug("d").setData(data).setIsLastPacket(true).setStatus(Status::ERROR);
  cleared.setPartition(Partition::APPLICATION).setLength(3).setOffset(2).setSequenceNumber(1);
  cleared.clear();
  for (const Write* m : {&fresh, &cleared}) {
    EXPECT_EQ(m->getSequenceNumber(), 0u);
    EXPECT_EQ(m->getOffset(), 0u);
    EXPECT_EQ(m->getLength(), 0u);
    EXPECT_EQ(m->getPartition(), 0);
    EXPECT_EQ(m->getStatus(), 0);
    EXPECT_FALSE(m->getIsLastPacket());
    EXPECT_EQ(m->getData().length(), 0);
    EXPECT_EQ(m->getDebug().toString(), "");
  }
}

TEST(BootloaderMessagesTest, ReadExamples) {
  vaxo::testing::expectReadCases({
      readCase<Write>("write: unknown status, partition and negative status", nullptr,
                      "50 03 28 04 50 FF FF FF FF FF FF FF FF FF 01", nullptr, ""),
      readCase<Write>(
          "write: an earlier status stays", [](Write& m) { m.setStatus(Status::ERROR); }, "50 03",
          [](Write& m) { m.setStatus(Status::ERROR); }, "50 01"),
      readCase<Write>(
          "write: status OK is present", nullptr, "50 00", [](Write& m) { m.setStatus(Status::OK); }, "50 00",
          R"({"status":"OK"})"),
      readCase<Write>(
          "write: non-zero flags read true", nullptr, "20 02", [](Write& m) { m.setIsLastPacket(true); }, "20 01"),
      readCase<Write>(
          "write: a two-byte flag varint", nullptr, "20 80 01", [](Write& m) { m.setIsLastPacket(true); }, "20 01"),
      readCase<Write>(
          "write: data twice keeps the second", nullptr, "42 03 01 02 03 42 01 09",
          [](Write& m) {
            const std::vector<std::byte> data = vaxo::testing::fromHex("09");
            m.setData(data);
          },
          "42 01 09"),
      readCase<Write>(
          "write: field 1 as bytes is skipped", nullptr, "0A 00 45 00 00 00 00 10 05",
          [](Write& m) { m.setOffset(5); }, "10 05"),
      readCase<Read>("read: partition 7 is dropped", nullptr, "08 07", nullptr, ""),
      readCase<Read>(
          "read: an empty data field is present", nullptr, "42 00",
          [](Read& m) { m.setData(std::span<const std::byte>()); }, "42 00"),
      readCase<Read>(
          "read: other fields around known ones", nullptr, "20 05 18 04 0A 01 00",
          [](Read& m) { m.setLength(4); }, "18 04"),
      readCase<Erase>(
          "erase: the last partition wins", nullptr, "08 01 08 02", [](Erase& m) { m.setPartition(Partition::DATABASE); },
          "08 02"),
      readCase<Erase>(
          "erase: unknown numbers keep APPLICATION", [](Erase& m) { m.setPartition(Partition::APPLICATION); },
          "08 07 08 FF FF FF FF FF FF FF FF FF 01 50 03", [](Erase& m) { m.setPartition(Partition::APPLICATION); },
          "08 01"),
      readCase<Erase>("erase: field 1 as bytes and field 5 are skipped", nullptr, "0A 00 28 05", nullptr, ""),
      readCase<PartitionLengthRequest>(
          "partition length: an end-group tag ends the merge", nullptr, "10 07 0C 08 01",
          [](PartitionLengthRequest& m) { m.setLength(7); }, "10 07"),
      readCase<Bootloader>(
          "bootloader: an empty erase part parses back", nullptr, "1A 00", [](Bootloader& m) { (void)m.getMutableErase(); },
          "1A 00"),
      readCase<Bootloader>(
          "bootloader: varint 2 reads true", nullptr, "58 02", [](Bootloader& m) { m.setStayInBootloader(true); }, "58 01"),
      readCase<Bootloader>(
          "bootloader: field 6 and field 10 as bytes are skipped", nullptr, "30 01 52 00", nullptr, ""),
      readCase<Bootloader>(
          "bootloader: two write parts merge", nullptr, "12 04 08 01 10 02 12 02 10 03",
          [](Bootloader& m) { m.getMutableWrite().setSequenceNumber(1).setOffset(3); }, "12 04 08 01 10 03"),
      readCase<Bootloader>(
          "bootloader: fields in any order", nullptr, "1A 02 08 01 58 01 50 00",
          [](Bootloader& m) {
            m.setBootApplication(false).setStayInBootloader(true);
            m.getMutableErase().setPartition(Partition::APPLICATION);
          },
          "50 00 58 01 1A 02 08 01"),
  });
  vaxo::testing::expectErrorCases({
      errorCase<Erase>("erase: a debug past the input", "08 01 5A 05 61", vaxo::testing::kTruncated),
      errorCase<Bootloader>("bootloader: write ends on an end-group tag", "12 01 0C", vaxo::testing::kInvalidEndTag),
      errorCase<Bootloader>("bootloader: erase ends on an end-group tag", "1A 03 08 01 0C",
                            vaxo::testing::kInvalidEndTag),
      errorCase<Read>("read: a zero byte", "08 01 00", vaxo::testing::kInvalidTag),
      errorCase<Read>("read: wire type 7", "0F", vaxo::testing::kInvalidWireType),
      errorCase<Read>("read: a varint of eleven bytes", "10 FF FF FF FF FF FF FF FF FF FF 01",
                      vaxo::testing::kMalformedVarint),
      errorCase<SetKey>("set key: a negative key length", "0A FF FF FF FF 0F", vaxo::testing::kNegativeSize),
  });
}

TEST(BootloaderMessagesTest, InTheRootMessage) {
  vaxo::testing::expectWireCases({
      wireCase<core::RootMessage>(
          "root: stay in the bootloader", [](core::RootMessage& m) { m.getMutableBootloader().setStayInBootloader(true); },
          "92 03 02 58 01", R"({"bootloader":{"stayInBootloader":true}})"),
      wireCase<core::RootMessage>(
          "root: start the application", [](core::RootMessage& m) { m.getMutableBootloader().setBootApplication(true); },
          "92 03 02 50 01"),
      wireCase<core::RootMessage>(
          "root: the reboot request, reset before the part",
          [](core::RootMessage& m) {
            m.getMutableBootloader().setStayInBootloader(true);
            m.setReset(true);
          },
          "80 05 01 92 03 02 58 01", R"({"reset":true,"bootloader":{"stayInBootloader":true}})"),
  });
  vaxo::testing::expectErrorCases({
      errorCase<core::RootMessage>("root: the bootloader part ends on an end-group tag", "92 03 01 0C",
                                   vaxo::testing::kInvalidEndTag),
      errorCase<core::RootMessage>("root: its write part ends on an end-group tag", "92 03 03 12 01 0C",
                                   vaxo::testing::kInvalidEndTag),
  });
}

TEST(BootloaderMessagesTest, AFailedReadKeepsEarlierFields) {
  Erase erase;
  EXPECT_EQ(vaxo::testing::mergeError(erase, "08 01 5A 05 61"), vaxo::testing::kTruncated);
  EXPECT_TRUE(erase.hasPartition());
  EXPECT_FALSE(erase.hasDebug());
}

TEST(BootloaderMessagesTest, InvalidUtf8IsKeptByteForByte) {
  Write write;
  vaxo::testing::mergeHex(write, "5A 02 FF FE");
  EXPECT_TRUE(write.hasDebug());
  EXPECT_EQ(encodeHex(write), "5A 02 FF FE");
  Write copy;
  copy.copyFrom(write);
  EXPECT_EQ(encodeHex(copy), "5A 02 FF FE");
}

TEST(BootloaderMessagesTest, MergingAndCopyingIntoItselfChangeNothing) {
  Write write;
  fillBlock(write);
  write.setDebug("kept");
  const std::string before = encodeHex(write);
  write.mergeFrom(write);
  EXPECT_EQ(encodeHex(write), before);
  write.copyFrom(write);
  EXPECT_EQ(encodeHex(write), before);

  Read read;
  const std::vector<std::byte> data = countingBytes(40);
  read.setData(data).setDebug("d");
  const std::string readBefore = encodeHex(read);
  read.mergeFrom(read);
  EXPECT_EQ(encodeHex(read), readBefore);

  Bootloader bootloader;
  fillBlock(bootloader.getMutableWrite());
  bootloader.setStayInBootloader(true);
  const std::string bootBefore = encodeHex(bootloader);
  bootloader.mergeFrom(bootloader);
  EXPECT_EQ(encodeHex(bootloader), bootBefore);

  // A merge replaces bytes, never appends.
  Read longer;
  longer.setData(countingBytes(10));
  Read shorter;
  shorter.setData(countingBytes(2));
  longer.mergeFrom(shorter);
  EXPECT_EQ(encodeHex(longer), "42 02 00 01");
}

TEST(BootloaderMessagesTest, ClearQuickKeepsNumbersAbsent) {
  Write write;
  write.setSequenceNumber(5).setDebug("x");
  write.clearQuick();
  write.clear();
  EXPECT_EQ(write.getSequenceNumber(), 5u);
  EXPECT_FALSE(write.hasSequenceNumber());
  EXPECT_EQ(write.getDebug().getString(), "");
  EXPECT_EQ(encodeHex(write), "");

  Bootloader bootloader;
  bootloader.setStayInBootloader(true);
  bootloader.clearQuick();
  EXPECT_TRUE(bootloader.getStayInBootloader());
  EXPECT_FALSE(bootloader.hasStayInBootloader());
  EXPECT_EQ(vaxo::testing::compactJson(bootloader), "{}");
}

TEST(BootloaderMessagesTest, EnumsConvertByNumber) {
  EXPECT_EQ(Partition::PartitionConverter::INSTANCE.forNumber(1), &Partition::APPLICATION);
  EXPECT_EQ(Partition::forNumber(3), &Partition::BOOTLOADER);
  EXPECT_EQ(Partition::forNumber(4), nullptr);
  EXPECT_EQ(Partition::forNumber(-1), nullptr);
  EXPECT_EQ(Status::StatusConverter::INSTANCE.forNumber(2), &Status::OUT_OF_RANGE);
  EXPECT_EQ(Status::forNumber(3), nullptr);
  ASSERT_EQ(Status::values().size(), 3u);
  EXPECT_EQ(Status::values()[1].getName(), "ERROR");
}

}  // namespace
}  // namespace vaxo::protocol::protos::bootloader
