// TForm1: the main window of Quillo. It hosts the design surface Paper in a
// scroll box with a shadow, the three tool bars and the palette, the menus,
// the label file list at the left and (hidden until a table is open) the data
// panel at the right. Every command and property control drives the surface;
// after each change the controls follow the selection (UpdateToolState).
// The program folder comes from the registry, the settings file Quillo.ini
// lives in it; the label named by the first command-line argument is opened
// at the first activation.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Filelist.h"
#include "app/Fileout.h"
#include "label/design/Bardesign.h"
#include "platform/data/dataset.h"
#include "platform/ui/pictures.h"
#include "platform/ui/globalform.h"
#include "platform/ui/spin.h"
#include "platform/ui/ui.h"

class QButtonGroup;
class QScrollArea;
class QPushButton;
class QSplitter;

namespace quillo {

class TForm1;
class TFrmPageDlg;
class TDataSource;
class TDBGrid;
class TFrmPrintStatus;
class TImage;

// The windows of the program, created once at start-up by TProgramForms and
// named by these pointers while it lives.
extern TForm1* Form1;
extern TFrmPageDlg* FrmPageDlg;

class TFrmPrintDlg;
class TFrmHelp;
class TAbout;
class TFrmPreview;
class TFrmDpi;
class TFrmODBC;
class TFrmSelectField;
class TFrmFormat;
class TFrmBmpFieldEdit;
class TFrmSelectDir;

// The program's windows: the main window first, then the others as its
// children, in this order; destroyed in the reverse order.
class TProgramForms {
 public:
  TProgramForms();
  ~TProgramForms();
  TProgramForms(const TProgramForms&) = delete;
  TProgramForms& operator=(const TProgramForms&) = delete;

 private:
  TGlobalForm<TForm1> form1_;
  TGlobalForm<TFrmPageDlg> pageDlg_;
  TGlobalForm<TFrmPrintDlg> printDlg_;
  TGlobalForm<TFrmHelp> help_;
  TGlobalForm<TAbout> about_;
  TGlobalForm<TFrmPreview> preview_;
  TGlobalForm<TFrmDpi> dpi_;
  TGlobalForm<TFrmODBC> odbc_;
  TGlobalForm<TFrmSelectField> selectField_;
  TGlobalForm<TFrmFormat> format_;
  TGlobalForm<TFrmBmpFieldEdit> bmpFieldEdit_;
  TGlobalForm<TFrmSelectDir> selectDir_;
};

// The character set of a font face, attached to each entry of FontName.
struct TCharsetObject {
  int Charset = 0;
};

// A flat palette button whose face is a 16 x 16 glyph of one colour.
class TSpeedButton : public QToolButton {
 public:
  explicit TSpeedButton(QWidget* parent = nullptr) : QToolButton(parent) {}
  void SetGlyph(const TBitmap& glyph);
  TBitmap Glyph;
};

// The owner-drawn line-style box: each item carries a picture, which is all
// that is drawn of it.
class TLineStyleBox : public TPictureComboBox {
 public:
  explicit TLineStyleBox(QWidget* parent = nullptr);
};

class TForm1 : public QMainWindow {
 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // ---- the design surface and its frame
  TBarDesign* Paper = nullptr;  // owned
  QScrollArea* SBox = nullptr;
  QWidget* SBoxClient = nullptr;  // the scrolled area holding Paper and its shadow
  QWidget* PaperBk = nullptr;     // the black shadow, 8 pixels right of and below Paper
  QSplitter* Splitter1 = nullptr;
  TFileListBox* ListBox1 = nullptr;
  QWidget* PnDB = nullptr;  // the data panel (hidden until a table is open)
  QMenu* PopupMenu1 = nullptr;
  QMenu* PopupMenu2 = nullptr;

  // ---- tool bars
  QToolBar *ToolBar1 = nullptr, *ToolBar2 = nullptr, *ToolBar3 = nullptr, *ToolBar4 = nullptr;
  QToolButton *TBNew, *TBOpen, *TBSave, *TBCut, *TBCopy, *TBPaste, *TBUndo, *TBRedo, *TBPageSet,
      *TBPreview, *TBPrint, *TBExit;
  QWidget* PnCodeType;
  QComboBox* CBCodeType;
  QWidget* Panel2;
  QToolButton *SBFront, *SBBack;
  QComboBox* FontName;
  QComboBox* FontSize;
  TCSpinButton* CSpinButton1;
  QToolButton *TBB, *TBI, *TBU, *TBLeft, *TBCenter, *TBRight, *TBStretch, *TBOrient, *TBSeries,
      *SBBitmap, *TBGrid, *TBHideCaption, *TBLocked, *TBSelField;
  TLineStyleBox* LineStyle;
  QToolButton* TBLine;
  QMenu* LineMenu;
  std::array<QAction*, 6> MILine{};  // MILine1 .. MILine6
  std::array<QToolButton*, 13> TBUnit{};  // TBUnit0 .. TBUnit12
  QButtonGroup* ToolGroup;
  QWidget* PnEdit;
  QLabel* PnEditCaption;
  QLineEdit* EdCaption;
  std::array<TSpeedButton*, 17> PColor{};  // PColor0 ("其它颜色") .. PColor16

  // ---- menu items
  QAction *N6, *N3, *NSave, *N14, *NBmpOut, *N19, *N20, *N4, *NPrint, *X1;
  QAction *NUndo, *NRedo, *NCut, *NCopy, *NPaste, *NBmpCopy, *NBitmap, *N40, *N42, *NSelectNo,
      *NSelectAll;
  QAction *VBar1, *VBar2, *VBar3, *VBar4, *NList, *NPreview, *VGrid;
  std::array<QAction*, 13> NUnit{};  // tools 1..12 of the menu "组件(&U)": N28, N45 ... N8
  QAction *NLeft, *NCenter, *NRight, *NStretch, *NOrient, *NSeries, *NHideCaption, *NFormat;
  QAction *H2, *A1;
  QAction *PNUndo, *PNRedo, *PNCut, *PNCopy, *PNPaste, *PNSelectNo, *N26, *NEdCaption;
  QAction *N11, *N25;

  // ---- common dialogs
  TFileDialog OpenDialog1{TFileDialog::Open};
  TFileDialog SaveDialog1{TFileDialog::Save};
  TFileDialog OpenPDialog{TFileDialog::Open};
  TFileDialog SavePDialog{TFileDialog::Save};  // the picture export's file
  TColorDialog ColorDialog1;

  // ---- members
  std::string ProgramDir;  // GBK: the installation the program runs from, else the registry's, else the current folder
  std::string FileName;    // GBK path of the current label; empty when unnamed
  int CurrentTool = 0;
  std::array<int, 12> ToolCursors{};
  bool Updating = false;
  struct TToggleStates {
    bool TBB = false, TBI = false, TBU = false, TBLocked = false, TBStretch = false,
         TBOrient = false, TBSeries = false, TBHideCaption = false, TBLeft = false,
         TBCenter = false, TBRight = false;
  } Toggles;
  int LineWidthIndex = 0;
  int TBLineImage = 25;  // image of the image list shown on TBLine (24 + width)
  int PrintDpi = 175;
  bool FieldArmed = false;
  std::string ArmedField;
  std::vector<std::unique_ptr<TCharsetObject>> FontCharsets;
  // Arguments after the program name (GBK); the first names a label to open.
  std::vector<std::string> CommandLine;
  bool FirstActivation = true;
  std::string HelpFile;  // program folder + "/help.hlp"

  // ---- life cycle (Mform.cpp)
  // Shows the window maximised; without a window manager to maximise it, it
  // takes the screen's available area itself.
  void ShowMaximizedOnScreen();
  void FormCreate(QObject* Sender);
  void FormShow(QObject* Sender);
  void FormActivate(QObject* Sender);
  void FormCloseQuery(QObject* Sender, bool& CanClose);
  void FormDestroy(QObject* Sender);
  // 0 when nothing needed saving, else the answer: mrYes, mrNo or mrCancel.
  // A Yes whose save dialog was cancelled answers mrCancel: the caller stops.
  int AskSave();
  // An edited record of the data panel not yet posted: asks whether to keep
  // it, then posts it (mrYes) or drops it (mrNo); mrCancel keeps it pending.
  // 0 when no record is pending.
  int AskPostRecord();
  // Whether the data panel holds an edited record not yet posted.
  bool RecordPending() const;
  // Posts such a record, before the query is closed for another table or a
  // search.
  void PostPendingRecord();
  void FillFontNames();
  void FillLineStyles();
  void AdjustScrollArea();
  void PaperResize(TCustomControl* Sender);
  // The help menu's help command and the F1 help request (handled: true) show
  // the help window without blocking.
  void H2Click(QObject* Sender);
  bool FormHelp(uint16_t Command, intptr_t Data, bool& CallHelp);
  void A1Click(QObject* Sender);  // the About box

  // ---- settings file (Mform.cpp)
  std::string SettingsPath() const;  // UTF-8
  void LoadSettings();
  void ReadSettings(TStream* stream);
  void SaveSettings();
  void WriteSettings(TStream* stream);

  // ---- file commands and the file list (Mformfile.cpp)
  void TBNewClick(QObject* Sender);
  void TBOpenClick(QObject* Sender);
  void TBSaveClick(QObject* Sender);
  void N14Click(QObject* Sender);
  void TBExitClick(QObject* Sender);
  void ListBox1Change(QObject* Sender);
  void N11Click(QObject* Sender);
  void TBPageSetClick(QObject* Sender);
  void SBBitmapClick(QObject* Sender);
  // Reads the label at path and points the file list at its folder; a file
  // that is no label is refused with a message and changes nothing.
  void OpenLabelFile(const std::string& path);
  // Reads the label at path; FileName and the title follow only on success.
  bool ReadLabelFile(const std::string& path);
  // The label opened once from the command line: at the first showing or the
  // first activation, whichever comes first.
  void OpenCommandLineLabel();
  // True when the label was written.
  bool SaveLabel();
  bool SaveLabelAs();
  // Writes the label to path; a failure is told in a message naming the file
  // and the system's reason, and answers false.
  bool WriteLabelFile(const std::string& path);
  static std::string ExtractDir(const std::string& path);
  // The list mask of a file dialog's filter index: 1 "*.tag", 2 "*.txt", else "*.*".
  static std::string MaskOfFilter(int filterIndex);
  void SetCaptionFor(const std::string& path);

  // ---- tool state (Mform.cpp)
  void UpdateToolState();
  void UpdateUndoState();
  void SetAlignButtons(bool left, bool centre, bool right);
  void ApplyFontStyles(bool bold, bool italic, bool underline);
  TColor GetButtonColor(TSpeedButton* button) const;

  // ---- tools, edit commands and property controls (Mformedit.cpp)
  void TBUnitClick(int tool);  // TBUnit0Click .. TBUnit12Click
  void PaperMouseDown(TCustomControl* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void PaperMouseUp(TCustomControl* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void PaperModified(TBarDesign* Sender);
  void PaperDblClick(TCustomControl* Sender);
  void SBoxMouseDown(QObject* Sender);
  void ResetCursorOnMove(QObject* Sender);  // SBoxMouseMove, ListBox1MouseMove, CoolBar1MouseMove
  void TBLockedClick(QObject* Sender);
  void TBStretchClick(QObject* Sender);
  void TBOrientClick(QObject* Sender);
  void TBSeriesClick(QObject* Sender);
  void TBHideCaptionClick(QObject* Sender);
  void TBBClick(QObject* Sender);
  void TBIClick(QObject* Sender);
  void TBUClick(QObject* Sender);
  void TBLeftClick(QObject* Sender);
  void TBCenterClick(QObject* Sender);
  void TBRightClick(QObject* Sender);
  void FontNameChange(QObject* Sender);
  void FontSizeChange(QObject* Sender);
  void CSpinButton1UpClick(QObject* Sender);
  void CSpinButton1DownClick(QObject* Sender);
  void LineStyleChange(QObject* Sender);
  void TBLineClick(QObject* Sender);
  void MILineClick(int width);  // MILine1Click .. MILine6Click
  void CBCodeTypeChange(QObject* Sender);
  void SBFrontClick(QObject* Sender);
  void SBBackClick(QObject* Sender);
  void EdCaptionKeyPress(QObject* Sender, char& Key);
  void EdCaptionExit(QObject* Sender);
  // The caption edit's text to the selection; a barcode's refusal is told
  // with its symbology's message, once per rejected text.
  void ApplyCaption();
  std::string RejectedCaption;  // GBK
  // FontSize's text shown or applied last (GBK).
  std::string FontSizeApplied;
  void ShowFontSize();
  void NEdCaptionClick(QObject* Sender);
  void PColorClick(int n);  // PColor1Click .. PColor16Click
  void PColor0Click(QObject* Sender);
  void NUndoClick(QObject* Sender);
  void NRedoClick(QObject* Sender);
  void TBCutClick(QObject* Sender);
  void TBCopyClick(QObject* Sender);
  void TBPasteClick(QObject* Sender);
  void N40Click(QObject* Sender);
  void N42Click(QObject* Sender);
  void NSelectNoClick(QObject* Sender);
  void NSelectAllClick(QObject* Sender);
  void VBarClick(QAction* item, QToolBar* bar);  // VBar1Click .. VBar4Click
  void NListClick(QObject* Sender);
  void NPreviewClick(QObject* Sender);
  void TBGridClick(QObject* Sender);

  // ---- print, preview and picture export (Mformprint.cpp)
  // Print through the print dialog: sheets (TBarDesign::Print) or colour
  // separation (TBarDesign::PrintB); PrintDpi follows the confirmed dialog.
  // With no printer configured the output goes into a PDF file named in a
  // save dialog, and the user is told where it went.
  void TBPrintClick(QObject* Sender);
  // The jobs handed to CUPS, followed until they end (created on the first).
  TFrmPrintStatus* PrintStatus = nullptr;
  TPdfOutput PdfOutput;
  // The PDF file offered for a label (GBK): its name with ".pdf".
  std::string PdfNameFor(const std::string& label) const;
  // True when the sheet's labels all lie on the printer's page, or the user
  // chose to print anyway after the warning naming what does not fit; the
  // other answers go back to the page set-up or print nothing.
  bool SheetFitsOrAccepted();
  // One sheet drawn into the preview window, shown modally.
  void TBPreviewClick(QObject* Sender);
  // The label as a BMP file (save dialog, then the resolution dialog).
  void NBmpOutClick(QObject* Sender);
  // The label as a picture on the clipboard at the resolution dialog's dpi.
  void NBmpCopyClick(QObject* Sender);

  // ---- data panel (Datapanel.cpp): the bound table in the live query Query1,
  // its grid and the record search; database, field and format commands.
  std::unique_ptr<TQuery> Query1;
  TDataSource* DataSource1 = nullptr;
  TDBGrid* DBGrid1 = nullptr;
  QWidget* DBSplit = nullptr;  // the splitter handle before PnDB
  QWidget* PnSeek = nullptr;
  QLabel* Label1 = nullptr;  // "字段名"
  QComboBox* CBFields = nullptr;
  QLabel* Label2 = nullptr;  // "关键词"
  QLineEdit* EdKey = nullptr;
  QPushButton* BnSeekChg = nullptr;  // "查找"
  void BuildDataPanel();
  // Opens the table (a quoted identifier) of the database in Query1 and shows
  // the panel; "打开数据库错误！" and false (query closed, panel as it was)
  // when the dataset layer refuses.
  bool OpenTable(const std::string& database, const std::string& table);
  void CloseDataPanel();
  // The surface's OnAskDatabase after a label was read: its table opened.
  void PaperAskDatabase(TBarDesign* Sender);
  void N19Click(QObject* Sender);  // "配置数据库"
  // The next press on the surface places a text object (a picture object for
  // a picture column) bound to the column.
  void ArmFieldPlacement(const std::string& column);
  void TBSelFieldClick(QObject* Sender);
  void NFormatClick(QObject* Sender);
  // The rows whose column CBFields contains the key EdKey (bound parameter).
  void SearchRecords();
  void BnSeekChgClick(QObject* Sender);
  void EdKeyKeyPress(QObject* Sender, char& Key);
  void Query1AfterOpen(TDataSet* DataSet);
  void MarkBlobColumns();
  void Query1AfterScroll(TDataSet* DataSet);
  void Query1BeforePost(TDataSet* DataSet);
  void DBGrid1EditButtonClick(QObject* Sender);
  void LoadImageFromField(TImage* image, TDataSet* dataset, const std::string& column);
  void StoreImageToField(TImage* image, TDataSet* dataset, const std::string& column);
  // The field chooser's list and CBFields from Query1's columns.
  void FillFieldLists();
  // Blob and graphic columns hold pictures.
  static bool IsPictureField(const TField* field);

  // The caption edit's length limit for typed text (0: none).
  int CaptionLimit() const;
  // Horizontal and vertical scroll range of SBox (the scrolled area's size).
  int HorzScrollRange() const;
  int VertScrollRange() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The menus, tool bars and palette (Mformbars.cpp).
  void BuildMenus();
  void BuildToolBars();
  void BuildPalette();
  void BuildCentre();
  void ConnectPaper();
  void ReadProgramDir();
  void SetText(QComboBox* box, const std::string& gbk);
  void SetText(QLineEdit* edit, const std::string& gbk);
  void PointListAt(const std::string& folder);
  bool shown_ = false;
};

}  // namespace quillo
