#pragma once
// The register: every enterprise in memory, in order, with the data file behind it.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include "domain/Business.h"
#include "domain/EnterpriseRecord.h"
#include "registry/FileSystem.h"
#include "registry/PackedEnterprises.h"

class EnterpriseList final {
 public:
  // Called for each enterprise that joins the register, with the record it came from, after
  // it joined: the main table appends its row from it.
  using RowSink = std::function<void(const EnterpriseRecord&)>;

  // The data file's path is resolved against the working folder when it is relative.
  explicit EnterpriseList(std::filesystem::path dataFile, FileSystem& fs = SystemFileSystem());

  void SetRowSink(RowSink sink) { m_rowSink = std::move(sink); }

  // Called now and then while a load or a save goes on, between blocks of records, so that a
  // window can show that long work is under way.
  using WorkTicker = std::function<void()>;
  void SetWorkTicker(WorkTicker ticker) { m_workTicker = std::move(ticker); }

  // Reads every whole record of the data file into the list, in file order; a trailing fragment
  // shorter than one record is ignored. On a failure the enterprises read before it stay.
  void LoadAll();

  // Rewrites the data file from the list. The file is replaced in one step: on any failure it
  // stays exactly as it was.
  void SaveAll();

  // Appends the enterprise, saves, then hands the record to the row sink. A failed save takes
  // the enterprise back out of the list and rethrows.
  void AddEnterprise(EnterpriseRecord record);

  // Drops the enterprise at a valid index; later entries move one place towards the front.
  void RemoveEnterprise(std::size_t index);

  std::size_t Count() const noexcept { return m_enterprises.size(); }
  // -1 when the list is empty.
  std::ptrdiff_t LastIndex() const noexcept {
    return static_cast<std::ptrdiff_t>(m_enterprises.size()) - 1;
  }
  // The enterprise at a valid index, decoded from the register's bytes; std::out_of_range
  // otherwise.
  Enterprise At(std::size_t index) const;
  // One text of the enterprise at a valid index as the code page bytes the file holds.
  std::string_view TextBytes(std::size_t index, TextField field) const noexcept {
    return m_enterprises.Text(index, field);
  }
  // The five summary texts of the enterprise at an index; empty texts past the end.
  SummaryRow Summary(std::size_t index) const;
  // The enterprises in list order, each decoded as it is reached.
  auto begin() const noexcept { return m_enterprises.begin(); }
  auto end() const noexcept { return m_enterprises.end(); }

  const std::filesystem::path& DataFile() const noexcept { return m_dataFile; }

 private:
  std::filesystem::path m_dataFile;
  FileSystem& m_fs;
  PackedEnterprises m_enterprises;
  RowSink m_rowSink;
  WorkTicker m_workTicker;
  // Set when a load stopped part of the way: the next save keeps the old file as a backup, so
  // the records that could not be read are not lost.
  bool m_keepBackupOnSave = false;
};
