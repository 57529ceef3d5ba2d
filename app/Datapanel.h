// The grid of the main window's data panel: TDataSource presents a dataset's
// records to a view (one row per record, one column per field) and follows
// it through its data events; TDBGrid is the view. Selecting a row moves the
// dataset to that record; a text typed into a cell edits the record, which
// is posted when the user moves to another record (or, asked, when the
// program closes). Picture columns can carry
// an ellipsis button that runs OnEditButtonClick.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset.h"

namespace quillo {

class TDataSource : public QAbstractTableModel {
 public:
  explicit TDataSource(QObject* parent = nullptr);
  ~TDataSource() override;

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Moves to the record, puts it into edit state and writes the text into the
  // field; errors of the dataset go to the exception box (false).
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // The text a cell shows: the field's text; "(BLOB)", "(GRAPHIC)", "(MEMO)"
  // for large objects.
  std::string CellText(int row, int column) const;

  // Called after the dataset moved to another record (row, 0-based; -1 none).
  std::function<void(int row)> OnScroll;
  // Called after a confirmed cell edit went into the record (not yet posted).
  std::function<void()> OnEdited;

 private:
  void DataEvent(TDataEvent event);
  TDataSet* dataSet_ = nullptr;
  int listener_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

enum class TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };

class TDBGrid : public QTableView {
 public:
  explicit TDBGrid(QWidget* parent = nullptr);

  struct TColumn {
    std::string FieldName;
    TColumnButtonStyle ButtonStyle = TColumnButtonStyle::cbsAuto;
    TFieldType DataType = ftUnknown;  // of the field the style was given for
  };
  // One per field of the open dataset, rebuilt on every reset of the rows; a
  // column keeps its button style while its field keeps name and type.
  std::vector<TColumn> Columns;

  // While held (a print walking the dataset) the current cell does not follow
  // the dataset record by record: it catches up once when the last hold ends,
  // or when the event loop runs in between.
  void HoldFollowing();
  void ReleaseFollowing();

  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const { return source_ ? source_->DataSet() : nullptr; }
  // The column of the current cell (0-based; -1 without one) and its field.
  int SelectedIndex() const;
  TField* SelectedField() const;

  std::function<void(TDBGrid* sender)> OnEditButtonClick;

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  void RebuildColumns();
  void FollowDataSet(int row);
  void MoveCurrentTo(int row);  // the current cell to the dataset's row
  TDataSource* source_ = nullptr;
  void CatchUp();
  bool following_ = false;
  int holds_ = 0;
  bool behind_ = false;  // the dataset moved while following was held; a catch-up is queued
  int column_ = 0;  // the column of the current cell, kept across resets
};

// Holds a grid's following for the life of a job that walks its dataset.
class TGridHold {
 public:
  explicit TGridHold(TDBGrid* grid) : grid_(grid) {
    if (grid_) grid_->HoldFollowing();
  }
  ~TGridHold() {
    if (grid_) grid_->ReleaseFollowing();
  }
  TGridHold(const TGridHold&) = delete;
  TGridHold& operator=(const TGridHold&) = delete;

 private:
  TDBGrid* grid_;
};

}  // namespace quillo
