#pragma once
// A file layer that passes every call on and is told of each read and write of the register's
// data: the data file and new versions of it, not journals, backups or the change log (a load may
// look at those of other registers too). Window tests derive from it to see what the program showed
// at that moment, and to make the work slow, as a slow disk would.

#include <filesystem>
#include <set>
#include <string>

#include "registry/SiblingNames.h"
#include "support/ForwardingFileSystem.h"

class ObservingFileSystem : public ForwardingFileSystem {
 public:
  int Open(const std::filesystem::path& path, OpenMode mode, Handle& handle,
           unsigned permissions) override {
    const int error = Next().Open(path, mode, handle, permissions);
    if (error == 0) {
      const std::string name = path.filename().string();
      if (name.starts_with("in.clt") && !name.ends_with(EndingOf(Sibling::Journal)) &&
          !name.ends_with(EndingOf(Sibling::ChangeLog)) &&
          name.find(EndingOf(Sibling::Backup)) == std::string::npos) {
        m_data.insert(handle);
      } else {
        m_data.erase(handle);
      }
    }
    return error;
  }
  int Close(Handle handle) override {
    m_data.erase(handle);
    return Next().Close(handle);
  }
  int Read(Handle handle, void* buffer, std::size_t size, std::size_t& done) override {
    Observe(handle);
    return Next().Read(handle, buffer, size, done);
  }
  int Write(Handle handle, const void* buffer, std::size_t size, std::size_t& done) override {
    Observe(handle);
    return Next().Write(handle, buffer, size, done);
  }

 protected:
  // Called before each read or write of the register's data.
  virtual void Observed() = 0;

 private:
  void Observe(Handle handle) {
    if (m_data.contains(handle)) Observed();
  }

  std::set<Handle> m_data;  // the handles open on the register's data
};
