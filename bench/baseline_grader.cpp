// The baseline of the whole-run benchmark: the cat-and-mouse grader written
// the plain way an organiser would, with fscanf, an int Floyd-Warshall and
// no checks beyond what the verdicts need. It gives the same verdicts and
// writes the same grade file as the grader on well-formed contests, so that
// the benchmark can compare the two files and time the two programs on the
// same data.
//
//   baseline_grader DATA_DIR TASK        (run in the contestant's directory)
//
// It reads DATA_DIR/verseny.dat, finds the entry named TASK (any case), and
// grades the tests of that entry into <name>.grd in the working directory,
// <name> being the entry's name line. Only the C library is used.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The run goes from the contest file to a set of shared tables and from there to the grade file.
// main sets TestCount and RowCount from the chosen entry, then GradeTest fills one column of the
// tables for each test, and WriteGradeFile prints them at the end. Within a test the order is
// fixed: ReadGraph resets and fills the matrices, CatDistances turns the cat's edge times into
// shortest times, and Judge relies on those. The tables start zeroed, so a test that stops early
// keeps the result 0.
constexpr int MaxTests = 20;
constexpr int MaxRows = 5;
constexpr int MaxVertices = 100;
constexpr int NoEdge = 10000;
// Test t uses the character at t - 1 as the last letter of its file names: test 9 gives '9', test
// 10 'a' and test 20 'k'. The length must match MaxTests.
constexpr char TestIds[] = "123456789abcdefghijk";

const char* const FormatError = "HIBA: Output form\xE1tum hiba";
const char* const NoSolution = "HIBA: nincs megold\xA0s";
const char* const HasSolution = "HIBA: van megold\xA0s";
const char* const WrongVertex = "HIBA: hib\xA0s sorsz\xA0m";
const char* const Caught = "HIBA: a macska elfogja az egeret";
// The literal is split after \x8B because a hex escape takes in every hex digit that follows, and
// the d of "dik" is one.
const char* const NotAtHole =
    "HIBA: az \xA3t nem az B-valeg\x82rjukn\xA0l v\x82gz\x8B"
    "dik";
const char* const Correct = "HELYES";

int TestCount = 0;
int RowCount = 0;
// Tests and rows count from 1, so index 0 stays unused. Grading writes to row 1 alone; further
// rows print as 0 with an empty message.
int Result[MaxRows + 1][MaxTests + 1];
char Message[MaxRows + 1][MaxTests + 1][81];
int Times[MaxTests + 1];

int Cat[MaxVertices + 1][MaxVertices + 1];
int Mouse[MaxVertices + 1][MaxVertices + 1];
int VertexCount = 0;
int CatStart = 0;
int MouseStart = 0;

void SetMessage(int test, const char* text) {
  std::snprintf(Message[1][test], sizeof Message[1][test], "%s", text);
}

void SkipLine(std::FILE* file) {
  int c;
  while ((c = std::getc(file)) != EOF && c != '\n') {
  }
}

bool ReadGraph(std::FILE* input) {
  int edges = 0;
  if (std::fscanf(input, "%d %d %d %d", &VertexCount, &edges, &CatStart, &MouseStart) != 4) {
    return false;
  }
  if (VertexCount < 0 || VertexCount > MaxVertices) return false;
  // The matrices still hold the previous test's graph, so they are reset first. The diagonal gets
  // NoEdge rather than 0: with a 0 there, IsHole would find a way out of every vertex.
  for (int i = 1; i <= VertexCount; i++) {
    for (int j = 1; j <= VertexCount; j++) Cat[i][j] = Mouse[i][j] = NoEdge;
  }
  for (int e = 0; e < edges; e++) {
    int a, b, c, d;
    if (std::fscanf(input, "%d %d %d %d", &a, &b, &c, &d) != 4) return false;
    if (a < 1 || a > MaxVertices || b < 1 || b > MaxVertices) return false;
    // Edges are directed, and a repeated pair keeps its last times.
    Cat[a][b] = c;
    Mouse[a][b] = d;
  }
  return true;
}

// Floyd-Warshall in place; k must be the outermost loop, so that after round k each entry covers
// routes through vertices 1..k. With 1 to 3 at 3000, 3 to 5 at 2000 and 1 to 5 at 9000, round 3
// lowers Cat[1][5] to 5000.
void CatDistances() {
  for (int k = 1; k <= VertexCount; k++) {
    for (int i = 1; i <= VertexCount; i++) {
      for (int j = 1; j <= VertexCount; j++) {
        if (Cat[i][k] + Cat[k][j] < Cat[i][j]) Cat[i][j] = Cat[i][k] + Cat[k][j];
      }
    }
  }
}

bool IsHole(int v) {
  for (int i = 1; i <= VertexCount; i++) {
    if (Cat[v][i] < NoEdge) return false;
  }
  return true;
}

// True at a carriage return, a Ctrl-Z or the end of the file; blanks before
// it are passed over.
bool AtLineEnd(std::FILE* file) {
  int c;
  do {
    c = std::getc(file);
  } while (c == ' ' || c == '\t' || c == '\n');
  // A bare line feed was skipped above as a blank, so a path may run on over such lines; only
  // these three end it.
  if (c == EOF || c == '\r' || c == 0x1A) return true;
  // The character belongs to the next number, which the caller's fscanf has yet to read.
  std::ungetc(c, file);
  return false;
}

const char* Judge(std::FILE* expected, std::FILE* contestant) {
  int solution = 0;
  if (std::fscanf(expected, "%d", &solution) != 1) solution = 0;
  int start = 0;
  // Text that is no number gives 0 and is a format error, while an empty file gives EOF and counts
  // as the answer 0, "no solution".
  const int got = std::fscanf(contestant, "%d", &start);
  if (got == 0) return FormatError;
  if (got == EOF) start = 0;
  if (solution == 0) return start == 0 ? Correct : NoSolution;
  if (start != MouseStart) return HasSolution;
  int current = MouseStart;
  int arrival = 0;
  while (!AtLineEnd(contestant)) {
    int v;
    if (std::fscanf(contestant, "%d", &v) != 1) return FormatError;
    if (v < 1 || v > VertexCount) return WrongVertex;
    // A missing edge adds NoEdge. From arrival 50 it makes 10050, which no cat time up to NoEdge
    // exceeds, so the step ends as Caught without an edge check of its own.
    arrival += Mouse[current][v];
    // A tie goes to the cat: both reaching v at 7 means the mouse is caught.
    if (Cat[CatStart][v] <= arrival) return Caught;
    current = v;
  }
  return IsHole(current) ? Correct : NotAtHole;
}

void GradeTest(int test, const char* dataDir, const char* task, double limit) {
  char name[512];
  const char id = TestIds[test - 1];
  std::snprintf(name, sizeof name, "%s.st%c", task, id);
  std::FILE* timeFile = std::fopen(name, "rb");
  if (timeFile == nullptr) {
    std::printf("Gradkit error: Time file not found\r\n");
    SetMessage(test, "TEST ERROR: Time file not found");
    return;
  }
  int record[2] = {0, 0};
  const std::size_t records = std::fread(record, sizeof record[0], 2, timeFile);
  std::fclose(timeFile);
  if (records != 2) {
    std::printf("Runtime error 100\r\n");
    std::exit(100);
  }
  Times[test] = record[1] < 0 ? 999 : record[0];
  // Turns ticks, 91/5 = 18.2 to the second, into seconds: 20 ticks are about 1.1. The 5.0 keeps
  // the division from truncating.
  if (record[0] * 5.0 / 91 > limit) {
    SetMessage(test, "HIBA: Id\xF5limit t\xFAll\xE9p\xE9s");
    return;
  }
  std::snprintf(name, sizeof name, "%s.ki%c", task, id);
  std::FILE* contestant = std::fopen(name, "rb");
  if (contestant == nullptr) {
    SetMessage(test, "HIBA: Nincs output \xE1llom\xE1ny");
    return;
  }
  std::snprintf(name, sizeof name, "%s/%s.be%c", dataDir, task, id);
  std::FILE* input = std::fopen(name, "rb");
  std::snprintf(name, sizeof name, "%s/%s.ki%c", dataDir, task, id);
  // Opened only once the input is open, so a null here covers both failures and input tells which
  // message applies.
  std::FILE* expected = input == nullptr ? nullptr : std::fopen(name, "rb");
  if (expected == nullptr) {
    std::printf(input == nullptr ? "Gradkit error:Test input not found\r\n"
                                 : "Gradkit error:Test outpout not found\r\n");
    SetMessage(test, input == nullptr ? "TEST ERROR: Test input not found"
                                      : "TEST ERROR: Test output not found");
  } else if (!ReadGraph(input)) {
    std::printf("Runtime error in the test input\r\n");
    std::exit(2);
  } else {
    CatDistances();
    const char* verdict = Judge(expected, contestant);
    // Comparing pointers is enough, since Judge returns the constant itself.
    if (verdict == Correct) Result[1][test] = 1;
    SetMessage(test, verdict);
  }
  if (expected != nullptr) std::fclose(expected);
  if (input != nullptr) std::fclose(input);
  std::fclose(contestant);
}

void WriteGradeFile(const char* task) {
  char name[512];
  std::snprintf(name, sizeof name, "%s.grd", task);
  std::FILE* out = std::fopen(name, "wb");
  if (out == nullptr) {
    std::printf("cannot write %s\r\n", name);
    std::exit(2);
  }
  for (int row = 1; row <= RowCount; row++) {
    for (int test = 1; test <= TestCount; test++) std::fprintf(out, "%3d", Result[row][test]);
    std::fprintf(out, "\r\n");
  }
  // Messages go test by test, while the results above go row by row.
  for (int test = 1; test <= TestCount; test++) {
    for (int row = 1; row <= RowCount; row++) {
      std::fprintf(out, "%2d.%1d %s\r\n", test, row, Message[row][test]);
    }
  }
  for (int test = 1; test <= TestCount; test++) std::fprintf(out, "%d ", Times[test]);
  std::fprintf(out, "\r\n");
  std::fclose(out);
}

bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; a++, b++) {
    if (std::toupper(static_cast<unsigned char>(*a)) !=
        std::toupper(static_cast<unsigned char>(*b)))
      return false;
  }
  // True only if both strings ended together: "mac" against "macska" compares the terminator with
  // 's'.
  return *a == *b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: baseline_grader DATA_DIR TASK\n");
    return 2;
  }
  const char* dataDir = argv[1];
  char name[512];
  std::snprintf(name, sizeof name, "%s/verseny.dat", dataDir);
  std::FILE* contest = std::fopen(name, "rb");
  if (contest == nullptr) {
    std::printf("verseny.dat file does not exist\r\n");
    return 1;
  }
  char task[260];
  std::snprintf(task, sizeof task, "%s", argv[2]);
  double limit = 0;
  int entries = 0;
  if (std::fscanf(contest, "%d", &entries) != 1) entries = 0;
  SkipLine(contest);
  for (int e = 0; e < entries; e++) {
    char line[258];
    if (std::fgets(line, sizeof line, contest) == nullptr) break;
    line[std::strcspn(line, "\r\n")] = '\0';
    double entryLimit = 0;
    int tests = 0;
    int rows = 0;
    if (std::fscanf(contest, "%lf %d %d", &entryLimit, &tests, &rows) != 3) break;
    if (tests > MaxTests || rows > MaxRows) break;
    SkipLine(contest);
    // The points are read only to get past them to the next entry.
    for (int row = 0; row < rows; row++) {
      for (int test = 0; test < tests; test++) {
        int points;
        if (std::fscanf(contest, "%d", &points) != 1) break;
      }
      SkipLine(contest);
    }
    if (SameIgnoringCase(line, task)) {
      // From here on the file names use the entry's own spelling. The scan goes on, so a later
      // entry with the same name replaces this one.
      std::snprintf(task, sizeof task, "%s", line);
      limit = entryLimit;
      TestCount = tests;
      RowCount = rows;
    }
  }
  std::fclose(contest);
  // -1 stays in the grade file for tests whose time record was never read, as when the program is
  // missing.
  for (int test = 1; test <= TestCount; test++) Times[test] = -1;

  std::snprintf(name, sizeof name, "%s.exe", task);
  std::FILE* program = std::fopen(name, "rb");
  if (program == nullptr) {
    SetMessage(1, "HIBA: nincs EXE \xE1llom\xE1ny!");
  } else {
    std::fclose(program);
    for (int test = 1; test <= TestCount; test++) GradeTest(test, dataDir, task, limit);
  }
  WriteGradeFile(task);
  return 0;
}
