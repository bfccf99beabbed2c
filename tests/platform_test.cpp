// The platform layer on real temporary directories: "\" names, lookup
// without regard to the case of a-z, the kinds of entry that are refused,
// status numbers, and failures brought about through the system call table.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "files/platform.h"
#include "files/record_file.h"
#include "files/status.h"
#include "files/text_file.h"
#include "files/text_reader.h"
#include "files/text_writer.h"
#include "tests/support/in_process.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;
using platform::Access;

std::string Built(const fs::path& path) {
  return std::string(BuiltName(path).View());
}

// The status of opening `name`; a handle that was given is closed again.
std::int16_t OpenStatus(const std::string& name, Access access) {
  const platform::OpenResult opened = platform::OpenFile(name, access);
  if (opened.Handle >= 0) {
    EXPECT_GT(opened.Handle, 2);
    platform::CloseFile(opened.Handle);
  }
  EXPECT_EQ(opened.Handle >= 0, opened.Status == 0);
  return opened.Status;
}

// Every byte of the file `name`, read through the platform layer.
std::string ReadThrough(const std::string& name) {
  const platform::OpenResult opened = platform::OpenFile(name, Access::ReadOnly);
  if (opened.Status != 0) return "refused " + std::to_string(opened.Status);
  std::string bytes;
  char buffer[64];
  for (;;) {
    const platform::ReadResult got = platform::ReadBytes(opened.Handle, buffer, sizeof buffer);
    if (got.Status != 0 || got.Count == 0) break;
    bytes.append(buffer, got.Count);
  }
  platform::CloseFile(opened.Handle);
  return bytes;
}

// Moves into a directory for one test and back again.
class InDirectory {
 public:
  explicit InDirectory(const fs::path& directory) : saved_(fs::current_path()) {
    fs::current_path(directory);
  }
  ~InDirectory() { fs::current_path(saved_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  fs::path saved_;
};

// Ends the process instead of letting an open that blocks hang the suite.
class HangGuard {
 public:
  HangGuard() { ::alarm(20); }
  ~HangGuard() { ::alarm(0); }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;
};

class Platform : public ::testing::Test {
 protected:
  void SetUp() override { TakeIoStatus(); }
  void TearDown() override {
    platform::Calls() = platform::RealCalls();
    TakeIoStatus();
  }

  TempTree box_;
};

TEST_F(Platform, BackslashesSeparateAndRunsOfThemAreOne) {
  box_.Write("data/sub/deep/macska.be1", "graph");
  const std::string root = Built(box_.Root());
  for (const std::string& name :
       {root + "\\data\\sub\\deep\\macska.be1", root + "\\\\data\\\\\\sub\\deep\\\\macska.be1",
        "\\\\" + root.substr(1) + "\\data\\sub\\\\\\\\deep\\macska.be1"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadThrough(name), "graph");
  }
  EXPECT_EQ(platform::ResolveName("\\\\no-such-grader-dir\\\\\\x.be1"),
            "/no-such-grader-dir/x.be1");
  EXPECT_EQ(platform::ResolveName("no-such-grader-dir\\\\x\\"), "no-such-grader-dir/x/");
}

TEST_F(Platform, LooksUpNamesWithoutRegardToTheCaseOfLetters) {
  box_.Write("data/one/MACSKA.BE1", "upper");
  box_.Write("data/many/Macska.be1", "capital");
  box_.Write("data/many/MACSKA.BE1", "upper");  // first in byte order: "A" < "a"
  box_.Write("data/many/macska.BE1", "lower name");
  box_.Write("data/exact/macska.be1", "exact");
  box_.Write("data/exact/MACSKA.BE1", "upper");
  box_.Write("data/DIR/Sub/MACSKA.KI1", "nested");
  box_.Write("data/high/\xC1.be1", "high byte");
  box_.Write("data/marks/[x].be1", "brackets");
  const std::string data = Built(box_.Data());
  const struct {
    const char* Built;
    const char* Bytes;
  } cases[] = {
      {"\\one\\macska.be1", "upper"},       {"\\many\\macska.be1", "upper"},
      {"\\exact\\macska.be1", "exact"},     {"\\exact\\Macska.BE1", "upper"},
      {"\\dir\\SUB\\macska.ki1", "nested"}, {"\\Dir\\sub\\Macska.Ki1", "nested"},
      {"\\high\\\xE1.be1", "refused 2"},    // bytes above 127 keep their case
      {"\\marks\\{x}.be1", "refused 2"},    // so do the bytes next to the letters
      {"\\ONE\\nothing.be1", "refused 2"},  // the directory is found, the file is not
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Built);
    EXPECT_EQ(ReadThrough(data + row.Built), row.Bytes);
  }
  EXPECT_EQ(platform::ResolveName(data + "\\many\\MACSKA.be1"),
            (box_.Data() / "many" / "MACSKA.BE1").string());
  // A NUL ends the name, also for the lookup.
  EXPECT_EQ(ReadThrough(data + "\\one\\macska.be1" + std::string("\0\\x", 3)), "upper");
}

// A directory is listed once for all the names looked up in it: an entry
// that appears while its modification time stays as it was is not seen, and
// one that comes with a new time is. Names that exist as built are never
// looked up.
TEST_F(Platform, DirectoriesAreListedOnceUntilTheyChange) {
  box_.Write("data/MACSKA.BE1", "one");
  const std::string data = Built(box_.Data());
  const fs::path directory = box_.Data();
  EXPECT_EQ(platform::ResolveName(data + "\\macska.be1"), (directory / "MACSKA.BE1").string());
  struct stat before {};
  ASSERT_EQ(::stat(directory.c_str(), &before), 0);

  box_.Write("data/Macska.Be2", "two");
  box_.Write("data/macska.be3", "three");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, directory.c_str(), times, 0), 0);
  EXPECT_EQ(platform::ResolveName(data + "\\macska.be2"), (directory / "macska.be2").string());
  EXPECT_EQ(platform::ResolveName(data + "\\macska.be3"), (directory / "macska.be3").string());

  const timespec later[2] = {{before.st_atim.tv_sec + 10, 0}, {before.st_mtim.tv_sec + 10, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, directory.c_str(), later, 0), 0);
  EXPECT_EQ(platform::ResolveName(data + "\\macska.be2"), (directory / "Macska.Be2").string());
  EXPECT_EQ(ReadThrough(data + "\\MACSKA.be2"), "two");

  // The grader's own changes are seen at once, whatever the time says.
  EXPECT_EQ(OpenStatus(data + "\\macska.be4", Access::Create), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, directory.c_str(), later, 0), 0);
  EXPECT_EQ(platform::ResolveName(data + "\\MACSKA.BE4"), (directory / "macska.be4").string());
}

// Through a directory's handle a name is taken by the same rule, whatever
// the directory's path.
TEST_F(Platform, NamesInADirectoryReachedByItsHandle) {
  box_.Write("work/MACSKA.GRD", "upper");
  box_.Write("work/Macska.grd", "mixed");
  box_.Write("work/exact.grd", "exact");
  const int directory = ::open(box_.Work().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  const std::pair<const char*, const char*> cases[] = {
      {"macska.grd", "MACSKA.GRD"},
      {"Macska.grd", "Macska.grd"},
      {"EXACT.GRD", "exact.grd"},
      {"none.grd", "none.grd"},
      {"", ""},
  };
  for (const auto& [name, entry] : cases) {
    EXPECT_EQ(platform::ResolveNameAt(directory, name), entry) << name;
  }
  ::close(directory);
}

TEST_F(Platform, CreateReplacesTheEntryThatMatchesWithoutCase) {
  box_.Write("work/MACSKA.GRD", "old grade file");
  const std::string work = Built(box_.Work());

  const platform::OpenResult created = platform::OpenFile(work + "\\macska.grd", Access::Create);
  ASSERT_EQ(created.Status, 0);
  EXPECT_EQ(platform::WriteBytes(created.Handle, "new", 3), 0);
  EXPECT_EQ(platform::CloseFile(created.Handle), 0);
  EXPECT_EQ(box_.Read("work/MACSKA.GRD"), "new");
  EXPECT_FALSE(box_.Exists("work/macska.grd"));

  EXPECT_EQ(OpenStatus(work + "\\Fresh.Grd", Access::Create), 0);  // no match: made as built
  EXPECT_TRUE(box_.Exists("work/Fresh.Grd"));
  EXPECT_EQ(fs::file_size(box_.Work() / "Fresh.Grd"), 0u);
}

TEST_F(Platform, RefusesWhatIsNotARegularFileWithStatus5) {
  HangGuard guard;  // a FIFO opened the blocking way would wait for a writer forever
  fs::create_directories(box_.Data() / "adir");
  ASSERT_EQ(::mkfifo((box_.Data() / "fifo").c_str(), 0666), 0);
  const std::string socketPath = (box_.Data() / "sock").string();
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  box_.Write("data/target.be1", "organiser");
  fs::create_symlink(box_.Data() / "adir", box_.Data() / "dirlink");

  const std::string data = Built(box_.Data());
  for (const char* entry : {"\\adir", "\\fifo", "\\sock", "\\dirlink"}) {
    for (const Access access : {Access::ReadOnly, Access::ReadWrite, Access::Create}) {
      SCOPED_TRACE(std::string(entry) + " access " + std::to_string(static_cast<int>(access)));
      EXPECT_EQ(OpenStatus(data + entry, access), 5);
    }
  }
  for (const Access access : {Access::ReadOnly, Access::Create}) {
    EXPECT_EQ(OpenStatus("\\dev\\null", access), 5);
  }
  ::close(listener);

  // The same kinds named in the working directory.
  InDirectory inData(box_.Data());
  for (const char* entry : {"adir", "fifo", "sock"}) {
    SCOPED_TRACE(entry);
    EXPECT_EQ(OpenStatus(entry, Access::ReadOnly), 5);
    EXPECT_EQ(OpenStatus(entry, Access::Create), 5);
  }
  EXPECT_EQ(box_.Read("data/target.be1"), "organiser");
}

TEST_F(Platform, SymbolicLinksAreRefusedOnlyInTheWorkingDirectory) {
  box_.Write("data/macska.ki1", "expected answer");
  fs::create_symlink(box_.Data() / "macska.ki1", box_.Work() / "macska.ki1");
  fs::create_symlink(box_.Data() / "macska.ki1", box_.Data() / "linked.ki1");
  fs::create_symlink(box_.Data() / "elsewhere.grd", box_.Work() / "macska.grd");  // dangling
  fs::create_symlink(box_.Data() / "macska.ki1", box_.Work() / "MACSKA.GRD");

  const std::string work = Built(box_.Work());
  {
    InDirectory inWork(box_.Work());
    for (const Access access : {Access::ReadOnly, Access::ReadWrite, Access::Create}) {
      SCOPED_TRACE(static_cast<int>(access));
      EXPECT_EQ(OpenStatus("macska.ki1", access), 5);
      EXPECT_EQ(OpenStatus("MACSKA.KI1", access), 5);  // found without case, still a link
    }
    EXPECT_EQ(OpenStatus("macska.grd", Access::Create), 5);
    EXPECT_EQ(OpenStatus("MACSKA.GRD", Access::Create), 5);
    // What follows a NUL does not make it a name outside the working directory.
    EXPECT_EQ(OpenStatus(std::string("macska.ki1\0\\x", 13), Access::ReadOnly), 5);
  }
  EXPECT_FALSE(box_.Exists("data/elsewhere.grd"));
  EXPECT_EQ(box_.Read("data/macska.ki1"), "expected answer");

  // With a "\" in the name it is organiser data, and links are followed.
  EXPECT_EQ(ReadThrough(Built(box_.Data()) + "\\linked.ki1"), "expected answer");
}

// A file with a second name is refused in the working directory whatever
// the access, before anything is emptied; data files may have several names.
TEST_F(Platform, HardLinksAreRefusedOnlyInTheWorkingDirectory) {
  const fs::path answer = box_.Write("data/macska.ki1", "expected answer");
  fs::create_hard_link(answer, box_.Work() / "macska.ki1");
  fs::create_hard_link(answer, box_.Work() / "macska.grd");
  fs::create_hard_link(answer, box_.Data() / "linked.ki1");
  {
    InDirectory inWork(box_.Work());
    for (const Access access : {Access::ReadOnly, Access::ReadWrite, Access::Create}) {
      SCOPED_TRACE(static_cast<int>(access));
      EXPECT_EQ(OpenStatus("macska.ki1", access), 5);
      EXPECT_EQ(OpenStatus("MACSKA.KI1", access), 5);  // found without case, still linked
      EXPECT_EQ(OpenStatus("macska.grd", access), 5);
    }
  }
  EXPECT_EQ(box_.Read("data/macska.ki1"), "expected answer");
  EXPECT_EQ(fs::hard_link_count(answer), 4u);
  EXPECT_EQ(ReadThrough(Built(box_.Data()) + "\\linked.ki1"), "expected answer");

  // One name left: the file is the contestant's own again.
  fs::remove(box_.Work() / "macska.grd");
  fs::remove(box_.Data() / "linked.ki1");
  fs::remove(box_.Data() / "macska.ki1");
  InDirectory inWork(box_.Work());
  EXPECT_EQ(ReadThrough("macska.ki1"), "expected answer");
}

TEST_F(Platform, NoWriteBitIsReadOnlyEvenForRoot) {
  const fs::path record = box_.Write("work/macska.st1", "12345678");
  fs::permissions(record, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const fs::path grade = box_.Write("work/macska.grd", "earlier grades");
  fs::permissions(grade, fs::perms::owner_read);

  InDirectory inWork(box_.Work());
  EXPECT_EQ(OpenStatus("macska.st1", Access::ReadWrite), 5);
  EXPECT_EQ(OpenStatus("macska.st1", Access::ReadOnly), 0);
  EXPECT_EQ(OpenStatus("macska.grd", Access::Create), 5);
  EXPECT_EQ(box_.Read("work/macska.grd"), "earlier grades");

  RecordFile records;
  OpenRecordFile(records, Text("macska.st1"), 8);
  EXPECT_EQ(TakeIoStatus(), 5);
  EXPECT_EQ(records.Mode, FileMode::Closed);
  TextWriter writer;
  CreateTextFile(writer, Text("MACSKA.GRD"));
  EXPECT_EQ(TakeIoStatus(), 5);
  EXPECT_EQ(writer.Mode, FileMode::Closed);
  EXPECT_EQ(box_.Read("work/macska.grd"), "earlier grades");
  EXPECT_EQ(box_.Read("work/macska.st1"), "12345678");
}

TEST_F(Platform, MissingFileGives2AndMissingPathGives3) {
  box_.Write("data/plain.be1", "x");
  const std::string data = Built(box_.Data());
  const std::string longComponent(300, 'n');
  const struct {
    std::string Name;
    std::int16_t Status;
  } cases[] = {
      {data + "\\none.be1", 2},
      {data + "\\nodir\\none.be1", 3},
      {data + "\\nodir\\deeper\\none.be1", 3},
      {data + "\\plain.be1\\none.be1", 3},  // a file where a directory should be
      {data + "\\" + longComponent, 3},
      {"none.ki1", 2},  // the working directory exists
      {"nodir\\none.ki1", 3},
  };
  InDirectory inWork(box_.Work());
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(OpenStatus(row.Name, Access::ReadOnly), row.Status);
    EXPECT_EQ(OpenStatus(row.Name, Access::ReadWrite), row.Status);
    if (row.Status == 3) {
      EXPECT_EQ(OpenStatus(row.Name, Access::Create), 3);
    }
  }
  EXPECT_FALSE(box_.Exists("work/none.ki1"));
}

// A name that no longer fits in a text is refused, never used cut: here the
// cut name is a file that exists.
TEST_F(Platform, BuiltNameOverTextLengthIsRefusedWith3) {
  const std::string data = Built(box_.Data()) + "\\";
  ASSERT_LT(data.size(), 200u);
  const std::string exactName(255 - data.size(), 'a');
  const fs::path cutFile = box_.Write("data/" + exactName, "organiser");

  Text fits(data);
  fits.Append(exactName);
  ASSERT_FALSE(fits.WasCut());
  Text tooLong(data);
  tooLong.Append(exactName + "aaaa.be1");
  ASSERT_TRUE(tooLong.WasCut());

  TextReader reader;
  OpenTextFile(reader, fits);
  EXPECT_EQ(TakeIoStatus(), 0);
  EXPECT_EQ(reader.Mode, FileMode::Reading);
  OpenTextFile(reader, tooLong);
  EXPECT_EQ(TakeIoStatus(), 3);
  EXPECT_EQ(reader.Mode, FileMode::Closed);

  TextWriter writer;
  CreateTextFile(writer, tooLong);
  EXPECT_EQ(TakeIoStatus(), 3);
  EXPECT_EQ(writer.Mode, FileMode::Closed);
  RecordFile records;
  OpenRecordFile(records, tooLong, 8);
  EXPECT_EQ(TakeIoStatus(), 3);
  EXPECT_EQ(box_.Read("data/" + exactName), "organiser");
  EXPECT_EQ(std::distance(fs::directory_iterator(box_.Data()), fs::directory_iterator()), 1);
}

// With standard input, output and error closed the system would hand out
// 0 to 2; the layer moves every file above them.
TEST_F(Platform, HandlesAreNeverTheStandardOnes) {
  box_.Write("data/a.be1", "a");
  const std::string name = Built(box_.Data()) + "\\a.be1";
  int saved[3];
  for (int fd = 0; fd < 3; ++fd) saved[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  for (int fd = 0; fd < 3; ++fd) ::close(fd);
  platform::OpenResult opened[3];
  for (auto& result : opened) result = platform::OpenFile(name, Access::ReadOnly);
  bool standardStillFree = true;
  for (int fd = 0; fd < 3; ++fd) standardStillFree &= ::fcntl(fd, F_GETFD) == -1;
  for (const auto& result : opened) {
    if (result.Handle >= 0) platform::CloseFile(result.Handle);
  }
  for (int fd = 0; fd < 3; ++fd) {
    if (saved[fd] >= 0) {
      ::dup2(saved[fd], fd);
      ::close(saved[fd]);
    }
  }
  for (const auto& result : opened) {
    EXPECT_EQ(result.Status, 0);
    EXPECT_GT(result.Handle, 2);
  }
  EXPECT_TRUE(standardStillFree);
}

// An open never waits, but the file it gives is read and written as any
// other: blocking, with the access asked for, and closed on exec.
TEST_F(Platform, OpenedFilesBlockAndAreClosedOnExec) {
  box_.Write("work/macska.st1", "12345678");
  box_.Write("data/macska.be1", "1 2");
  const InDirectory in(box_.Work());
  for (const auto& [name, access, mode] :
       {std::tuple{std::string("macska.st1"), Access::ReadWrite, O_RDWR},
        std::tuple{Built(box_.Data()) + "\\macska.be1", Access::ReadOnly, O_RDONLY}}) {
    const platform::OpenResult opened = platform::OpenFile(name, access);
    ASSERT_EQ(opened.Status, 0) << name;
    const int flags = ::fcntl(opened.Handle, F_GETFL);
    EXPECT_EQ(flags & O_NONBLOCK, 0) << name;
    EXPECT_EQ(flags & O_ACCMODE, mode) << name;
    EXPECT_NE(::fcntl(opened.Handle, F_GETFD) & FD_CLOEXEC, 0) << name;
    platform::CloseFile(opened.Handle);
  }
}

TEST_F(Platform, ErrorNumbersBecomeStatuses) {
  const struct {
    int Error;
    std::int16_t Status;
  } cases[] = {
      {ENOTDIR, 3},  {ENAMETOOLONG, 3}, {ELOOP, 3},   {EMFILE, 4},   {ENFILE, 4},
      {EACCES, 5},   {EPERM, 5},        {EISDIR, 5},  {EROFS, 5},    {ENOSPC, 101},
      {EDQUOT, 101}, {EIO, 155},        {EBUSY, 166}, {EAGAIN, 161}, {EXDEV, 168},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Error);
    EXPECT_EQ(platform::StatusFromErrno(row.Error), row.Status);
  }
  // 2 to 5 belong to opening and creating, 101 to writing; met elsewhere they
  // are other failures.
  using platform::Step;
  const struct {
    int Error;
    std::int16_t Open, Read, Write;
  } steps[] = {
      {ENOENT, 2, 152, 152},   {ENOTDIR, 3, 170, 170}, {EMFILE, 4, 174, 174},
      {EACCES, 5, 163, 163},   {EPERM, 5, 151, 151},   {EISDIR, 5, 171, 171},
      {ENXIO, 5, 156, 156},    {EROFS, 5, 180, 180},   {ENOSPC, 178, 178, 101},
      {EDQUOT, 255, 255, 101}, {EFBIG, 177, 177, 101}, {EIO, 155, 155, 155},
  };
  for (const auto& row : steps) {
    SCOPED_TRACE(row.Error);
    EXPECT_EQ(platform::StatusFromErrno(row.Error, Step::Open), row.Open);
    EXPECT_EQ(platform::StatusFromErrno(row.Error, Step::Read), row.Read);
    EXPECT_EQ(platform::StatusFromErrno(row.Error, Step::Write), row.Write);
  }
  // A number too large to be added to 150 still gives a valid exit code of
  // its own range.
  const std::int16_t large = platform::StatusFromErrno(200);
  EXPECT_GE(large, 150);
  EXPECT_LE(large, 255);
}

// Fakes for the system call table. Each counts its calls and fails as told.
int failuresLeft = 0;
int callCount = 0;
int failWith = 0;

int FailingOpen(const char* path, int flags, unsigned mode) {
  ++callCount;
  if (failuresLeft != 0) {
    if (failuresLeft > 0) --failuresLeft;
    errno = failWith;
    return -1;
  }
  return platform::RealCalls().Open(path, flags, mode);
}
long FailingRead(int handle, void* buffer, unsigned long count) {
  ++callCount;
  if (failuresLeft != 0) {
    if (failuresLeft > 0) --failuresLeft;
    errno = failWith;
    return -1;
  }
  return platform::RealCalls().Read(handle, buffer, count);
}
long FailingWrite(int handle, const void* buffer, unsigned long count) {
  ++callCount;
  if (failuresLeft != 0) {
    if (failuresLeft > 0) --failuresLeft;
    errno = failWith;
    return -1;
  }
  return platform::RealCalls().Write(handle, buffer, count);
}
long ThreeBytesAtATime(int handle, const void* buffer, unsigned long count) {
  ++callCount;
  return platform::RealCalls().Write(handle, buffer, count < 3 ? count : 3);
}
long NothingWritten(int, const void*, unsigned long) {
  ++callCount;
  return 0;
}
int CloseInterrupted(int handle) {
  ++callCount;
  platform::RealCalls().Close(handle);
  errno = EINTR;
  return -1;
}

// Refuses only the creation of new files.
int RefusingNewFiles(const char* path, int flags, unsigned mode) {
  if ((flags & O_CREAT) != 0) {
    errno = failWith;
    return -1;
  }
  return platform::RealCalls().Open(path, flags, mode);
}

void FailNext(int times, int error) {
  failuresLeft = times;
  failWith = error;
  callCount = 0;
}

TEST_F(Platform, InterruptedCallsAreRepeated) {
  box_.Write("data/in.be1", "17 5\r\n");
  const std::string name = Built(box_.Data()) + "\\in.be1";

  platform::Calls().Open = FailingOpen;
  FailNext(2, EINTR);
  TextReader reader;
  OpenTextFile(reader, Text(name));
  EXPECT_EQ(TakeIoStatus(), 0);
  EXPECT_EQ(callCount, 3);

  platform::Calls().Read = FailingRead;
  FailNext(2, EINTR);
  EXPECT_EQ(ReadInt(reader), 17);
  EXPECT_EQ(ReadInt(reader), 5);
  EXPECT_EQ(TakeIoStatus(), 0);
  EXPECT_GE(callCount, 3);

  platform::Calls() = platform::RealCalls();
  platform::Calls().Write = FailingWrite;
  FailNext(2, EINTR);
  TextWriter writer;
  CreateTextFile(writer, Text(Built(box_.Work()) + "\\out.grd"));
  WriteText(writer, "all of it", 0);
  CloseTextFile(writer);
  EXPECT_EQ(TakeIoStatus(), 0);
  EXPECT_EQ(callCount, 3);
  EXPECT_EQ(box_.Read("work/out.grd"), "all of it");
}

TEST_F(Platform, CloseIsNotRepeatedWhenInterrupted) {
  box_.Write("data/in.be1", "x");
  const platform::OpenResult opened =
      platform::OpenFile(Built(box_.Data()) + "\\in.be1", Access::ReadOnly);
  ASSERT_EQ(opened.Status, 0);
  platform::Calls().Close = CloseInterrupted;
  callCount = 0;
  EXPECT_EQ(platform::CloseFile(opened.Handle), 0);
  EXPECT_EQ(callCount, 1);
}

TEST_F(Platform, FullDiskGives101) {
  const std::string name = Built(box_.Work()) + "\\macska.grd";
  for (const int error : {ENOSPC, EDQUOT, EFBIG}) {
    SCOPED_TRACE(error);
    TextWriter writer;
    CreateTextFile(writer, Text(name));
    ASSERT_EQ(TakeIoStatus(), 0);
    WriteText(writer, "grades", 0);
    platform::Calls().Write = FailingWrite;
    FailNext(-1, error);
    CloseTextFile(writer);
    EXPECT_EQ(TakeIoStatus(), 101);
    EXPECT_EQ(writer.Mode, FileMode::Closed);
    platform::Calls() = platform::RealCalls();
  }

  // A write that takes nothing, though the system reports no error.
  TextWriter writer;
  CreateTextFile(writer, Text(name));
  platform::Calls().Write = NothingWritten;
  callCount = 0;
  WriteText(writer, std::string(200, 'x'), 0);  // the full buffer is written out here
  EXPECT_EQ(TakeIoStatus(), 101);
  EXPECT_EQ(callCount, 1);
  CloseTextFile(writer);
  TakeIoStatus();
  EXPECT_EQ(platform::WriteBytes(1, "x", 1), 101);

  // An open that meets a full disk is another failure, not a short write.
  platform::Calls().Open = FailingOpen;
  FailNext(1, ENOSPC);
  EXPECT_EQ(OpenStatus(name, Access::Create), 150 + ENOSPC);
}

TEST_F(Platform, PartialWritesStillDeliverEveryByte) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
  platform::Calls().Write = ThreeBytesAtATime;
  callCount = 0;
  TextWriter writer;
  CreateTextFile(writer, Text(Built(box_.Work()) + "\\macska.grd"));
  WriteText(writer, bytes, 0);
  WriteLineEnd(writer);
  CloseTextFile(writer);
  EXPECT_EQ(TakeIoStatus(), 0);
  EXPECT_GE(callCount, 101);  // 302 bytes, three at a time
  EXPECT_EQ(box_.Read("work/macska.grd"), bytes + "\r\n");
}

TEST_F(Platform, NoFreeHandleGives4) {
  box_.Write("data/in.be1", "1\r\n");
  const std::string name = Built(box_.Data()) + "\\in.be1";
  platform::Calls().Open = FailingOpen;
  for (const int error : {EMFILE, ENFILE}) {
    SCOPED_TRACE(error);
    FailNext(1, error);
    TextReader reader;
    OpenTextFile(reader, Text(name));
    EXPECT_EQ(TakeIoStatus(), 4);
    EXPECT_EQ(reader.Mode, FileMode::Closed);
    FailNext(1, error);
    TextWriter writer;
    CreateTextFile(writer, Text(Built(box_.Work()) + "\\x.grd"));
    EXPECT_EQ(TakeIoStatus(), 4);
    FailNext(1, error);
    RecordFile records;
    OpenRecordFile(records, Text(name), 8);
    EXPECT_EQ(TakeIoStatus(), 4);
  }
  EXPECT_FALSE(box_.Exists("work/x.grd"));
}

// A read or a write refused with a number that means "access denied" for an
// open is another failure there: 5 only ever comes from opening.
TEST_F(Platform, RefusalsOfOpeningMetByReadsAndWritesAreOtherFailures) {
  box_.Write("data/in.be1", "12 34\r\n");
  const std::string name = Built(box_.Data()) + "\\in.be1";
  platform::Calls().Read = FailingRead;
  for (const int error : {ENXIO, EACCES, ENOENT}) {
    SCOPED_TRACE(error);
    TextReader reader;
    OpenTextFile(reader, Text(name));
    ASSERT_EQ(TakeIoStatus(), 0);
    FailNext(-1, error);
    EXPECT_EQ(ReadInt(reader), 0);
    EXPECT_EQ(TakeIoStatus(), 150 + error);
  }
  platform::Calls() = platform::RealCalls();
  platform::Calls().Write = FailingWrite;
  FailNext(1, EACCES);
  TextWriter writer;
  CreateTextFile(writer, Text(Built(box_.Work()) + "\\out.grd"));
  WriteText(writer, "x", 0);
  CloseTextFile(writer);
  EXPECT_EQ(TakeIoStatus(), 150 + EACCES);
}

// A created file stays under its temporary name until the close puts it in
// place; one that is discarded, or whose bytes did not all reach the disk,
// is removed, and a create refused on the new file leaves the old one.
TEST_F(Platform, CreatedFileIsPutInPlaceOnlyWhenComplete) {
  box_.Write("work/macska.grd", "old");
  const std::string name = Built(box_.Work()) + "\\macska.grd";
  const auto temporaries = [&] {
    std::vector<std::string> found;
    for (const std::string& entry : Entries(box_.Work())) {
      if (entry != "macska.grd") found.push_back(entry);
    }
    return found;
  };

  const platform::OpenResult created = platform::OpenFile(name, Access::Create);
  ASSERT_EQ(created.Status, 0);
  EXPECT_FALSE(box_.Exists("work/macska.grd"));  // the old one is gone at once
  ASSERT_EQ(temporaries().size(), 1u);
  EXPECT_EQ(temporaries().front().substr(0, 5), ".grd-");
  EXPECT_EQ(platform::WriteBytes(created.Handle, "new", 3), 0);
  platform::DiscardFile(created.Handle);
  EXPECT_TRUE(Entries(box_.Work()).empty());

  box_.Write("work/macska.grd", "old");
  platform::Calls().Write = FailingWrite;
  FailNext(-1, ENOSPC);
  TextWriter writer;
  CreateTextFile(writer, Text(name));
  WriteText(writer, std::string(300, 'x'), 0);
  EXPECT_EQ(TakeIoStatus(), 101);
  CloseTextFile(writer);
  EXPECT_EQ(TakeIoStatus(), 0);
  EXPECT_TRUE(Entries(box_.Work()).empty());

  // The new file cannot be made: the old one stays as it was.
  platform::Calls() = platform::RealCalls();
  box_.Write("work/macska.grd", "old");
  platform::Calls().Open = RefusingNewFiles;
  for (const int error : {EACCES, ENOSPC}) {
    SCOPED_TRACE(error);
    failWith = error;
    EXPECT_EQ(OpenStatus(name, Access::Create), error == EACCES ? 5 : 150 + ENOSPC);
    EXPECT_EQ(box_.Read("work/macska.grd"), "old");
    EXPECT_TRUE(temporaries().empty());
  }
}

TEST_F(Platform, OtherErrorsGive150PlusTheirNumber) {
  box_.Write("data/in.st1", "12345678");
  const std::string name = Built(box_.Data()) + "\\in.st1";

  platform::Calls().Open = FailingOpen;
  FailNext(1, EIO);
  TextReader reader;
  OpenTextFile(reader, Text(name));
  EXPECT_EQ(TakeIoStatus(), 150 + EIO);

  platform::Calls() = platform::RealCalls();
  platform::Calls().Read = FailingRead;
  RecordFile records;
  OpenRecordFile(records, Text(name), 8);
  ASSERT_EQ(TakeIoStatus(), 0);
  unsigned char record[8] = {};
  FailNext(1, EIO);
  ReadRecord(records, record);
  EXPECT_EQ(TakeIoStatus(), 150 + EIO);

  platform::Calls() = platform::RealCalls();
  platform::Calls().Write = FailingWrite;
  FailNext(1, EBUSY);
  TextWriter writer;
  CreateTextFile(writer, Text(Built(box_.Work()) + "\\out.grd"));
  WriteText(writer, "x", 0);
  CloseTextFile(writer);
  EXPECT_EQ(TakeIoStatus(), 150 + EBUSY);
  CloseRecordFile(records);
  EXPECT_EQ(TakeIoStatus(), 0);
}

}  // namespace
}  // namespace grader::testing
