// A fresh directory of the tool's own under the system's temporary
// directory, for files it writes only to read them back.
#pragma once

#include <filesystem>
#include <string_view>

namespace grader::tool {

// Created by the constructor as <temporary directory>/<prefix>-<8 hex
// digits>; removed with all it holds by the destructor. Path() is empty when
// none could be created.
class ScratchDir {
 public:
  explicit ScratchDir(std::string_view prefix);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace grader::tool
