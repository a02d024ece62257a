// Writing a set through TZQ7Stream onto the disks of drive E:: the volumes,
// the end marker, the work file, the disk prompt and the destination's room.
#include "tests/backup/BackupFixture.h"

#include <sys/stat.h>

namespace {

class VolumesTest : public BackupFixture {
protected:
  void SetUp() override {
    BackupFixture::SetUp();
    std::string a, b;
    // Bytes that hardly compress, so that a compressed set needs disks too.
    uint32_t x = 12345;
    // The multiplication wraps at 32 bits, which unsigned arithmetic allows, and the top byte of
    // each value is used. The fixed start value gives the same file in every run.
    for (int i = 0; i < 150000; ++i) a += static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    for (int i = 0; i < 70000; ++i) b += static_cast<char>(i * 7 + (i >> 8));
    WriteOrigin("VLEMP01.DBF", a);
    WriteOrigin("VLTRA01.DBF", b);
    D.FitxersGrup = {"VLEMP01.DBF", "VLTRA01.DBF"};
    D.NivellCompressio = 0;  // stored: the stream is as large as the files
    expected_ = a + b;
  }

  // A backup of one set as the run makes it: the header, the data through
  // the work file, the last volume with the end marker; the work file goes.
  bool WriteSet() {
    // The header goes first because it has to lie on the first disk, where it takes room away from
    // volume 1.
    const auto files = MakeSetHeader(D, now_);
    if (D.Cancelat) return false;
    bool ok = false;
    {
      // The inner block closes the work file before it is deleted. WriteVolumes(true) writes out
      // what is left and the end marker, and it is reached only if the data stream was complete.
      // The size is read while the stream is open, after a failure too.
      TZQ7Stream work(D, D.CarpetaOrigen + D.NomGrup + ".001", fmCreate);
      ok = WriteSetDataStream(D, work, files) && work.WriteVolumes(true);
      workSize_ = work.Size();
    }
    DeleteFile(D.CarpetaOrigen + D.NomGrup + ".001");
    return ok && !D.Cancelat;
  }
  // The size of the set's data stream, measured.
  int64_t MeasuredSize() {
    // A record of its own is used because writing a stream changes its record, the byte count and
    // the key for instance. Measuring with D would alter the backup under test.
    TZQ7DUPDades m;
    m.CarpetaOrigen = D.CarpetaOrigen;
    m.FitxersGrup = D.FitxersGrup;
    m.NivellCompressio = D.NivellCompressio;
    m.Finestra.Contrasenya = D.Finestra.Contrasenya;
    TZQ7StreamNul s;
    EXPECT_TRUE(WriteSetDataStream(m, s, ListSetFiles(m)));
    return s.Size();
  }
  int64_t HeaderSize() {
    // The header is built from a separate record too, since building it changes the totals.
    TZQ7DUPDades h;
    h.NomGrup = D.NomGrup;
    h.NivellCompressio = D.NivellCompressio;
    h.Finestra.Contrasenya = D.Finestra.Contrasenya;
    h.CarpetaOrigen = D.CarpetaOrigen;
    h.FitxersGrup = D.FitxersGrup;
    return static_cast<int64_t>(BuildHeaderText(h, ListSetFiles(h), now_).size());
  }
  // Reads from the disk that is in the drive now. Disks taken out earlier are found through
  // disks_.
  std::string OnDrive(const std::string& Name) const { return ReadNative(root_ + "/E/" + Name); }

  const TDateTime now_ = EncodeDateTime(2026, 12, 16, 17, 6, 43, 0);
  std::string expected_;
  int64_t workSize_ = -1;
};

// One volume takes the whole set, so nothing is asked and the marker holds the letter A. The name
// is the same on all three files.
TEST_F(VolumesTest, ASetThatFitsIsHeaderOneVolumeAndMarkerA) {
  ASSERT_TRUE(WriteSet());
  EXPECT_EQ(DiskFiles(root_ + "/E"), (std::vector<std::string>{"VL1A3001.001", "VL1A3001.DIR", "VL1A3001.FIN"}));
  EXPECT_EQ(OnDrive("VL1A3001.FIN"), "A");
  EXPECT_TRUE(messages_.empty());
  const ReadBackSet r = ReadSetData(OnDrive("VL1A3001.001"), false);
  EXPECT_TRUE(r.Inflated);
  EXPECT_EQ(r.Content, expected_);
  EXPECT_FALSE(NativeExists(root_ + "/C/KORVO/ORIGEN/VL1A3001.001")) << "the work file is deleted";
}

struct CutCase {
  const char* What;
  // Bytes that one disk holds, header and end marker included.
  int64_t Room;
  uint8_t Level;
  const char* Password;
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.What; }
class VolumeCutTest : public VolumesTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(VolumeCutTest, VolumesFillEachDiskAndJoinBackIntoTheSet) {
  const auto& c = GetParam();
  room_ = c.Room;
  D.NivellCompressio = c.Level;
  D.Finestra.Contrasenya = c.Password;
  // More swaps than any of the cases needs: 220,000 bytes on disks of 9,000 take about 25.
  swaps_ = 100;
  ASSERT_TRUE(WriteSet()) << c.What;
  const auto disks = AllDisks();
  ASSERT_GT(disks.size(), 2u) << c.What;
  // Disk n holds volume n; the header lies on the first disk, the marker on the last.
  for (size_t i = 0; i < disks.size(); ++i) {
    std::vector<std::string> want;
    // The first three characters, "E:\", are dropped to leave the bare name that the folder
    // listing gives.
    want.push_back(VolumeFileName(D, static_cast<unsigned>(i + 1)).substr(3));
    if (i == 0) want.push_back("VL1A3001.DIR");
    if (i + 1 == disks.size()) want.push_back("VL1A3001.FIN");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(disks[i], want) << c.What << " disk " << i + 1;
  }
  EXPECT_EQ(D.NumVolum, disks.size());
  EXPECT_EQ(D.NumDisc, static_cast<int16_t>(disks.size()));
  // The first disk is taken without a question, so the first message asks for disk 2 and message i
  // for disk i + 2.
  for (size_t i = 0; i < messages_.size(); ++i) {
    EXPECT_EQ(messages_[i].Number, 552);
    EXPECT_EQ(messages_[i].Argument, static_cast<int>(i + 2));
  }
  EXPECT_EQ(OnDrive("VL1A3001.FIN"), "A");
  // The volumes hold one stream cut at arbitrary places, so they are joined in order before
  // reading. A protected set also needs the header from the first disk, because its file list
  // takes part in opening.
  const ReadBackSet r =
      ReadSetData(JoinedVolumes("VL1A3001"), c.Password[0] != 0, c.Password, ReadNative(disks_[0] + "/VL1A3001.DIR"));
  EXPECT_TRUE(r.Inflated) << c.What;
  EXPECT_EQ(r.Opened, c.Password[0] != 0) << c.What;
  // Compared inside EXPECT_TRUE so that a failure does not print both contents, 220,000 bytes
  // each.
  EXPECT_TRUE(r.Content == expected_) << c.What;
}
INSTANTIATE_TEST_SUITE_P(Backup, VolumeCutTest,
                         ::testing::Values(CutCase{"tenth volume and more", 20000, 0, ""},
                                           CutCase{"protected", 60000, 0, "Clau"},
                                           CutCase{"compressed and protected", 30000, 2, "xYz"},
                                           CutCase{"rest larger than a disk", 9000, 0, ""}));

TEST_F(VolumesTest, TheTenthVolumeIsNamedA) {
  // Stored data of 220,000 bytes needs at least eleven disks of this size, so the tenth has been
  // taken out by the end. Index 9 is that tenth disk, and 10 is 00A in hexadecimal.
  room_ = 20000;
  swaps_ = 100;
  ASSERT_TRUE(WriteSet());
  ASSERT_GE(disks_.size(), 10u);
  EXPECT_EQ(DiskFiles(disks_[8]), std::vector<std::string>{"VL1A3001.009"});
  EXPECT_EQ(DiskFiles(disks_[9]), std::vector<std::string>{"VL1A3001.00A"});
}

TEST_F(VolumesTest, ADiskExactlyFullAfterTheLastVolumeGetsAnEmptyMarker) {
  // The room is exactly the header plus the data, so no byte is left for the marker's letter. The
  // file is still created, empty, since its presence is what closes the set; no second disk is
  // asked for just to hold one letter.
  room_ = HeaderSize() + MeasuredSize();
  ASSERT_TRUE(WriteSet());
  EXPECT_TRUE(disks_.empty());
  EXPECT_TRUE(NativeExists(root_ + "/E/VL1A3001.FIN"));
  EXPECT_EQ(OnDrive("VL1A3001.FIN"), "");
  EXPECT_EQ(UsedOnDisk(), room_);
  EXPECT_EQ(ReadSetData(OnDrive("VL1A3001.001"), false).Content, expected_);
}

TEST_F(VolumesTest, CancelAtTheDiskPromptStopsTheRunAndEmptiesTheWorkFile) {
  room_ = 50000;
  // No swap is provided, so the first prompt, for disk 2, is answered with a cancel. The rest
  // waiting in the work file is thrown away, and no end marker is written that would make the set
  // look complete.
  EXPECT_FALSE(WriteSet());
  EXPECT_TRUE(D.Cancelat);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].Number, 552);
  EXPECT_EQ(messages_[0].Argument, 2);
  EXPECT_EQ(workSize_, 0);
  EXPECT_FALSE(NativeExists(root_ + "/E/VL1A3001.FIN"));
}

TEST_F(VolumesTest, WithoutAWindowTheDiskPromptIsACancelNotASuccess) {
  // With no window there is nobody to change the disk. Taking that as consent would write the next
  // volume onto the same full disk.
  D.Finestra.ShowMessage = nullptr;
  room_ = 50000;
  EXPECT_FALSE(WriteSet());
  EXPECT_TRUE(D.Cancelat);
  EXPECT_FALSE(NativeExists(root_ + "/E/VL1A3001.FIN"));
}

TEST_F(VolumesTest, AFullFixedDestinationStopsWithAMessageInsteadOfCuttingForEver) {
  // Without this file the drive counts as fixed. No other disk can go in, so the run ends with
  // message 556 and not with the disk prompt, 552.
  std::remove((root_ + "/E/.zq-drive-type").c_str());
  room_ = 50000;
  EXPECT_FALSE(WriteSet());
  EXPECT_TRUE(D.Cancelat);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].Number, 556);
  EXPECT_FALSE(NativeExists(root_ + "/E/VL1A3001.FIN"));
}

TEST_F(VolumesTest, AnUnreadableDestinationCopiesNothingAndAsksForAnotherDisk) {
  D.Finestra.DiskTotal = [this](int) -> int64_t { return room_ < 0 ? -1 : room_; };
  ASSERT_FALSE(MakeSetHeader(D, now_).empty());
  // The header is written while the drive can still be read; only then does its size become -1.
  // Ten bytes are enough to meet the problem, because the room is looked at during the write.
  room_ = -1;
  TZQ7Stream work(D, D.CarpetaOrigen + "WORK.001", fmCreate);
  work.Write("0123456789", 10);
  EXPECT_TRUE(D.Cancelat);
  EXPECT_EQ(OnDrive("VL1A3001.001"), "");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].Number, 552);
}

// No header is written here, so volume 1 gets all 1000 bytes of the disk and 500 of the 1500 stay
// behind. These are kept in scrambled form and must not pass through the scrambler again, as a
// second pass would turn them back into plain bytes.
TEST_F(VolumesTest, ACutKeepsOnlyTheRestInTheWorkFileUnscrambledAgain) {
  D.Protegida = true;
  const uint8_t key[5] = {1, 2, 3, 4, 5};
  std::memcpy(D.BytesClau, key, 5);
  room_ = 1000;
  swaps_ = 1;
  std::string bytes(1500, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i);
  const std::string given = bytes;
  TZQ7Stream work(D, D.CarpetaOrigen + "WORK.001", fmCreate);
  work.Scrambled = true;
  EXPECT_EQ(work.Write(bytes.data(), 1500), 1500);
  EXPECT_EQ(bytes, given) << "the caller's buffer stays as it was";
  TZQ7DUPDades k;
  k.Protegida = true;
  std::memcpy(k.BytesClau, key, 5);
  std::string scrambled = given;
  // This record repeats the scrambling on its own and keeps its position, so the later "xyz" goes
  // on from where the 1500 bytes ended.
  ScrambleBackupBytes(k, scrambled.data(), 1500);
  ASSERT_EQ(disks_.size(), 1u);
  EXPECT_EQ(ReadNative(disks_[0] + "/VL1A3001.001"), scrambled.substr(0, 1000));
  EXPECT_EQ(work.Size(), 500);
  // The position has to be at the end of the rest, or the next write would overwrite it. Volume 2
  // then holds 500 + 3 = 503 bytes.
  EXPECT_EQ(work.Position(), 500);
  EXPECT_EQ(ReadNative(root_ + "/C/KORVO/ORIGEN/WORK.001"), scrambled.substr(1000));
  EXPECT_EQ(work.Write("xyz", 3), 3);
  ASSERT_TRUE(work.WriteVolumes(true));
  std::string tail = "xyz";
  ScrambleBackupBytes(k, tail.data(), 3);
  EXPECT_EQ(OnDrive("VL1A3001.002"), scrambled.substr(1000) + tail);
  EXPECT_EQ(OnDrive("VL1A3001.FIN"), "A");
  EXPECT_EQ(D.NumDisc, 2);
  EXPECT_EQ(D.NumVolum, 2);
}

TEST_F(VolumesTest, ADuplicateWritesOneVolumeWithoutCuttingOrProtection) {
  D.Operacio = OperacioDuplicat;
  D.NomGrup = "VLDUP001";
  D.Finestra.Contrasenya = "clau";
  room_ = 1000;  // a duplicate never cuts
  const auto files = MakeSetHeader(D, now_);
  {
    // A duplicate goes straight to its volume on the destination, with no work file. The header
    // and the volume are all it leaves: no end marker, no second volume in spite of the small
    // room, and no protection although a password is set.
    TZQ7Stream out(D, VolumeFileName(D, 1), fmCreate);
    ASSERT_TRUE(WriteSetDataStream(D, out, files));
  }
  EXPECT_FALSE(D.Protegida);
  EXPECT_EQ(DiskFiles(root_ + "/E"), (std::vector<std::string>{"VLDUP001.001", "VLDUP001.DIR"}));
  EXPECT_EQ(ReadSetData(OnDrive("VLDUP001.001"), false).Content, expected_);
  EXPECT_EQ(OnDrive("VLDUP001.DIR").find("Seguridad"), std::string::npos);
}

TEST_F(VolumesTest, CrosscheckPythonZlibInflatesTheJoinedVolumes) {
  REQUIRE_TOOL("python3 -c 'import zlib'", "python3 (to cross-check backup sets)");
  room_ = 40000;
  swaps_ = 100;
  D.NivellCompressio = 2;
  ASSERT_TRUE(WriteSet());
  ASSERT_GT(disks_.size(), 1u);
  // Each temporary stream closes at the end of its statement, so both files are complete before
  // Python reads them.
  std::ofstream(root_ + "/joined", std::ios::binary) << JoinedVolumes("VL1A3001");
  std::ofstream(root_ + "/files", std::ios::binary) << expected_;
  int st = -1;
  const std::string out = RunCmd(
      "python3 -c \"import zlib,sys; d=zlib.decompress(open(sys.argv[1],'rb').read()); "
      "print('same' if d == open(sys.argv[2],'rb').read() else 'differ', len(d))\" " +
          root_ + "/joined " + root_ + "/files 2>&1",
      &st);
  EXPECT_EQ(st, 0) << out;
  // Python's zlib stands in for a reader that shares no code with the program. The length is
  // printed as well, so a match of two empty files would not pass.
  EXPECT_EQ(out, "same " + std::to_string(expected_.size()) + "\n");
}

// ---- the disk prompt and the destination ----------------------------------------------

TEST_F(VolumesTest, DuplicatesNeverAskAndTheCdStagingFolderIsAlwaysReady) {
  // For the two duplicate operations the answer is false and no message appears, so a caller
  // cannot take it for a cancelled prompt.
  for (uint8_t op : {OperacioDuplicat, OperacioRecuperaDuplicat}) {
    D.Operacio = op;
    EXPECT_FALSE(AskForBackupDisk(D, 2, "X"));
  }
  D.Operacio = OperacioCopia;
  // The staging folder is recognised whatever the case of its letters. It is accepted even though
  // a volume of this very run lies in it, which would be a reason to refuse a removable disk.
  D.Finestra.CarpetaCD = "e:\\";
  std::ofstream(root_ + "/E/VL1A3001.001") << "x";
  EXPECT_TRUE(AskForBackupDisk(D, 2, "X"));
  EXPECT_TRUE(messages_.empty());
}

// A fixed drive is accepted without a look at what it holds. Other files on it survive unless
// BorrarPrevi is set.
TEST_F(VolumesTest, AFixedDestinationIsTakenAtOnceAndEmptiedOnlyWhenAsked) {
  std::remove((root_ + "/E/.zq-drive-type").c_str());
  std::ofstream(root_ + "/E/OTHER.TXT") << "x";
  EXPECT_TRUE(AskForBackupDisk(D, 2, "VL1A3001"));
  EXPECT_TRUE(NativeExists(root_ + "/E/OTHER.TXT"));
  D.BorrarPrevi = true;
  EXPECT_TRUE(AskForBackupDisk(D, 2, "VL1A3001"));
  EXPECT_FALSE(NativeExists(root_ + "/E/OTHER.TXT"));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(VolumesTest, AFreshRemovableDiskIsTakenAndEmptiedWhenAsked) {
  std::ofstream(root_ + "/E/OLD1F0001.001") << "x";  // another run's set
  D.BorrarPrevi = true;
  // OLD1F does not match VL1A3, so the disk counts as another run's and may be used, here after
  // being emptied. No file named TSTRO may remain on it either.
  EXPECT_TRUE(AskForBackupDisk(D, 1, "VL1A3001"));
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(DiskFiles(root_ + "/E").empty());
  EXPECT_FALSE(NativeExists(root_ + "/E/TSTRO"));
}

TEST_F(VolumesTest, ADiskOfThisRunIsRefusedUntilAnotherGoesIn) {
  // The file belongs to another set, LL and not 001, but has the same first five characters,
  // VL1A3. That is enough to refuse the disk; otherwise emptying it could delete a part of the
  // backup just made. One swap brings in a disk that is accepted.
  std::ofstream(root_ + "/E/VL1A3LL.DIR") << "x";
  swaps_ = 1;
  EXPECT_TRUE(AskForBackupDisk(D, 3, "VL1A3001"));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].Number, 552);
  EXPECT_EQ(messages_[0].Argument, 3);
  EXPECT_FALSE(D.Cancelat);
}

// Here the test is reversed: the disk is right when it holds the file asked for, so the full name
// with its extension is passed. The first call finds volume 2 at once; the second misses volume 3,
// asks once and is cancelled.
TEST_F(VolumesTest, ARestoreWantsTheNamedFileOnTheSourceDisk) {
  D.Operacio = OperacioRecuperaCopia;
  D.CarpetaOrigen = "E:\\";
  std::ofstream(root_ + "/E/VL1A3001.002") << "x";
  EXPECT_TRUE(AskForBackupDisk(D, 2, "VL1A3001.002"));
  EXPECT_FALSE(AskForBackupDisk(D, 3, "VL1A3001.003"));
  EXPECT_TRUE(D.Cancelat);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].Number, 552);
}

TEST_F(VolumesTest, ClearDestinationFolderDeletesFilesOnlyWhenAsked) {
  std::ofstream(root_ + "/E/A.TXT") << "a";
  std::ofstream(root_ + "/E/B") << "b";
  // A subfolder is added to show the limit of the clearing: files directly in the destination go,
  // while folders remain.
  ForceDirectories(root_ + "/E/SUB");
  ClearDestinationFolder(D);
  EXPECT_EQ(DiskFiles(root_ + "/E"), (std::vector<std::string>{"A.TXT", "B"}));
  D.BorrarPrevi = true;
  ClearDestinationFolder(D);
  EXPECT_TRUE(DiskFiles(root_ + "/E").empty());
  struct stat st {};
  EXPECT_EQ(::stat((root_ + "/E/SUB").c_str(), &st), 0) << "folders stay";
}

// Drives count from A = 1, so C is 3 and Z is 26, in either case of the letter. A network path, a
// relative folder and an empty text have no drive and give 0.
TEST_F(VolumesTest, DrivesAreNumberedFromTheFolderAndReadFromTheirFolders) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"C:\\KORVO\\", 3}, {"e:\\", 5}, {"A:", 1}, {"Z:\\X", 26}, {"", 0}, {"\\\\SRV\\X", 0}, {"DATOS\\", 0}};
  for (const auto& [folder, drive] : cases) EXPECT_EQ(DriveOfFolder(folder), drive) << folder;
  EXPECT_GT(DiskFreeBytes(5), 0);
  EXPECT_GE(DiskTotalBytes(5), DiskFreeBytes(5));
  // Q is drive 17. A folder that does not exist gives -1 for both sizes, which keeps an unreadable
  // drive apart from a full one with 0 bytes free.
  SetDriveFolder('Q', root_ + "/no-such-drive");
  EXPECT_EQ(DiskFreeBytes(17), -1);
  EXPECT_EQ(DiskTotalBytes(17), -1);
  SetDriveFolder('Q', "");
}

}  // namespace
