#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "support/TempDir.h"

namespace {

struct CommandRun {
  int status = -1;
  std::string output;
};

// Runs a command line of our own (fixed words and build paths), output and errors together.
CommandRun RunCommand(const std::string& command) {
  CommandRun run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Names nm -D lists with one of the given type letters.
std::set<std::string> DynamicSymbols(const std::string& file, const std::string& types) {
  CommandRun run = RunCommand("nm -D '" + file + "'");
  std::set<std::string> names;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string a, b, c;
    words >> a >> b;
    if (!(words >> c)) {  // undefined symbols have no address
      c = b;
      b = a;
    }
    if (b.size() == 1 && types.find(b[0]) != std::string::npos) names.insert(c);
  }
  return names;
}

const std::string BinDir = ORBIVUE_BIN_DIR;

}  // namespace

TEST(TavrilibExports, EveryFunctionUnderItsName) {
  std::set<std::string> expected = {
      "_Z13getDeviceEnumv", "_Z14GetCodeVersionv", "_Z17BurnerFlashbyDrelPKh",
      "getDeviceEnumEx", "getDeviceEnumExPath", "GetNodeID", "GetChipIDValue", "ReadFromASIC",
      "ReadFromRegister", "WriteToRegister", "ReadDataFromFlash", "WriteDataToFlash",
      "GetSerialNumAddr", "GetSerialNumber", "SetSerialNum", "GetPIDVID", "SetPIDVID",
      "DisableFlashWriteProtect", "EnableFlashWriteProtect", "ChipErase", "SFIdentify", "SFDataTrg",
  };
  EXPECT_EQ(DynamicSymbols(BinDir + "/libTavrilib.so", "TWi"), expected);
  // No data is exported either. The linker marks the ends of the library's
  // own sections with symbols of its own, which some link options (the
  // sanitizers') make visible; they are not ours.
  std::set<std::string> data = DynamicSymbols(BinDir + "/libTavrilib.so", "DBGRSVu");
  for (const char* linkerOwn : {"__bss_start", "_edata", "_end"}) data.erase(linkerOwn);
  EXPECT_EQ(data, std::set<std::string>{});
}

TEST(TavrilibExports, PresenterImportsThreeFunctions) {
  std::set<std::string> imports = DynamicSymbols(BinDir + "/Video", "U");
  for (const char* name : {"getDeviceEnumExPath", "GetSerialNumAddr", "GetSerialNumber"}) {
    EXPECT_EQ(imports.count(name), 1u) << name;
  }
}

TEST(TavrilibExports, PresenterDoesNotStartWithoutTheLibrary) {
  // A copy of the presenter alone in a folder, its build-tree search path
  // overwritten (same length, so the file stays valid), as if installed
  // without the library.
  TempDir temp;
  std::ifstream in(BinDir + "/Video", std::ios::binary);
  std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(program.empty());
  for (size_t at = program.find(BinDir); at != std::string::npos; at = program.find(BinDir, at)) {
    program.replace(at, BinDir.size(), "/" + std::string(BinDir.size() - 1, 'x'));
  }
  std::string copy = temp.file("Video");
  std::ofstream(copy, std::ios::binary) << program;
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  // The presenter's other load-time library stays beside it, so only this one is missing.
  std::filesystem::copy_file(BinDir + "/libSPHCAM.so", temp.file("libSPHCAM.so"));

  CommandRun run = RunCommand("timeout 30 '" + copy + "'");
  EXPECT_EQ(run.status, 127);
  EXPECT_NE(run.output.find("libTavrilib.so: cannot open shared object file"), std::string::npos) << run.output;
}
