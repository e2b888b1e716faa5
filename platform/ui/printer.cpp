/*
 * Puts Qt's QPrinter and QPainter behind the plat::PrintDevice interface. The functions at the end
 * set up a printer as a PDF file, by name or from the print dialog, and hand it to a device that
 * owns it. A job runs StartDoc, then StartPage before the drawing of each page, then EndDoc or
 * AbortDoc; the drawing calls do nothing unless the painter is active. Output to a file is written
 * under a temporary name and takes the target's name only once it is complete.
 */
#include "platui/printer.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "plat/files.h"

#include "platui/ansi.h"

namespace platui {

namespace {

// The face the printout falls back to when the one asked for is not installed.
constexpr char kDefaultFace[] = "Courier New";

// Built on first use and empty until a handler is set; while it is empty, RunPrintDialog shows the
// real dialog.
PrintDialogHandler& DialogHandler() {
  static PrintDialogHandler h;
  return h;
}

class QtPrintDevice : public plat::PrintDevice {
 public:
  explicit QtPrintDevice(std::unique_ptr<QPrinter> printer) : printer_(std::move(printer)) {}
  ~QtPrintDevice() override {
    // A device dropped in the middle of a job counts as aborted, so no half-written file stays
    // behind.
    if (painter_.isActive()) AbortDoc();
  }

  // Pixel values are at the printer's own resolution, and fractions of a millimetre are cut off:
  // 199.9 becomes 199. The offsets are the distance from the paper's edge to the printable area.
  plat::PrintCaps Caps() const override {
    plat::PrintCaps c;
    const int res = printer_->resolution();
    const QPageLayout layout = printer_->pageLayout();
    const QRect full = layout.fullRectPixels(res);
    const QRect paint = layout.paintRectPixels(res);
    const QRectF mm = layout.paintRect(QPageLayout::Millimeter);
    c.horzSizeMm = static_cast<int>(mm.width());
    c.vertSizeMm = static_cast<int>(mm.height());
    c.horzRes = paint.width();
    c.vertRes = paint.height();
    c.physWidth = full.width();
    c.physHeight = full.height();
    c.physOffsetX = paint.left();
    c.physOffsetY = paint.top();
    c.logPixelsX = res;
    c.logPixelsY = res;
    return c;
  }

  bool StartDoc(const std::string& docName) override {
    printer_->setDocName(AnsiToQString(docName));
    target_ = printer_->outputFileName();
    if (!target_.isEmpty()) {
      // A file there that may not be written (read-only, held, a folder) stays as it is, as with
      // every other writer; the refusal names it and the reason.
      if (!plat::MayReplace(target_.toStdString())) return false;  // not text: a path
      // The temporary file lies in the target's folder, out.pdf.part beside out.pdf, so that
      // EndDoc can rename it in one step. A leftover of the same name is removed first.
      partial_ = target_ + ".part";
      QFile::remove(partial_);
      printer_->setOutputFileName(partial_);
    }
    if (!painter_.begin(printer_.get())) {
      RemovePartial();
      return false;
    }
    pages_ = 0;
    // A font chosen before the job began could not reach the inactive painter, so it is applied
    // now.
    ApplyFont();
    return true;
  }

  bool StartPage() override {
    if (!painter_.isActive()) return false;
    // Beginning the painter already opened the first page, so only the second and later ones ask
    // for a new page; otherwise the job would start with a blank sheet.
    if (pages_ > 0 && !printer_->newPage()) return false;
    ++pages_;
    ApplyFont();
    return true;
  }

  bool EndPage() override { return painter_.isActive(); }

  bool EndDoc() override {
    if (!painter_.isActive()) return false;
    // Ending the painter is what completes the file, so it must come before the rename.
    bool ok = painter_.end();
    if (!partial_.isEmpty()) {
      if (ok) {
        // One step from the finished file to the target, refused as at the start when the target
        // became read-only meanwhile.
        const std::string target = target_.toStdString(), partial = partial_.toStdString();  // not text: paths
        ok = plat::MayReplace(target) && (::rename(partial.c_str(), target.c_str()) == 0 || plat::RefuseWrite(target, errno));
      }
      // After a successful rename nothing is left under the temporary name and this just forgets
      // it; after a failure it deletes the file.
      RemovePartial();
      printer_->setOutputFileName(target_);
    }
    return ok;
  }

  void AbortDoc() override {
    // A job without a temporary file must be aborted before the painter ends, since ending it
    // would finish the job normally.
    if (partial_.isEmpty()) printer_->abort();
    if (painter_.isActive()) painter_.end();
    RemovePartial();
    if (!target_.isEmpty()) printer_->setOutputFileName(target_);
  }

  bool SelectFont(const plat::PrintFont& f) override {
    QString face = AnsiToQString(f.face);
    if (face.isEmpty() || !QFontDatabase::hasFamily(face)) face = kDefaultFace;
    QFont font(face);
    font.setStyleHint(QFont::TypeWriter);
    // The sign of the height is ignored, so -40 and 40 both give 40 pixels, and 0 is raised to 1
    // because Qt refuses a pixel size of 0.
    font.setPixelSize(std::max(1, std::abs(f.height)));
    // Weight 0 means no preference and becomes 400; other values are held within Qt's range of 1
    // to 1000.
    font.setWeight(static_cast<QFont::Weight>(std::clamp(f.weight == 0 ? 400 : f.weight, 1, 1000)));
    font.setItalic(f.italic);
    font_ = font;
    pixelSize_ = std::max(1, std::abs(f.height));
    haveFont_ = true;
    // Measured against the printer and not the screen, so widths match what is printed.
    // TextMetrics, TextWidth and TextOut depend on this and do nothing useful before a font is
    // selected.
    metrics_.emplace(font_, printer_.get());
    ApplyFont();
    return true;
  }

  bool TextMetrics(plat::PrintTextMetrics& tm) const override {
    if (!metrics_) return false;
    const QFontMetrics& m = *metrics_;
    tm.height = m.height();
    tm.ascent = m.ascent();
    tm.descent = m.descent();
    // The cell above the character height.
    tm.internalLeading = std::max(0, m.height() - pixelSize_);
    tm.externalLeading = std::max(0, m.leading());
    tm.aveCharWidth = m.averageCharWidth();
    tm.maxCharWidth = m.maxWidth();
    tm.overhang = 0;
    tm.weight = font_.weight();
    const bool fixed = QFontInfo(font_).fixedPitch();
    // Family modern or swiss, outline font, and the low bit set for a variable pitch.
    tm.pitchAndFamily = (fixed ? 0x30 : 0x20) | 0x06 | (fixed ? 0 : 1);
    return true;
  }

  bool TextWidth(std::string_view text, int& width) const override {
    if (!metrics_) return false;
    width = metrics_->horizontalAdvance(AnsiToQString(text));
    return true;
  }

  void TextOut(int x, int y, std::string_view text) override {
    if (!painter_.isActive() || !metrics_) return;
    // The caller gives the top of the text but Qt draws from the baseline: y 100 with an ascent of
    // 30 draws at 130.
    painter_.drawText(x, y + metrics_->ascent(), AnsiToQString(text));
  }

  void Line(int x1, int y1, int x2, int y2) override {
    if (painter_.isActive()) painter_.drawLine(x1, y1, x2, y2);
  }

  void Rectangle(int left, int top, int right, int bottom) override {
    // Right and bottom are exclusive while QRect's corner point is inclusive: left 10 and right 20
    // give a width of 10.
    if (painter_.isActive()) painter_.drawRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
  }

  QPainter* Painter() { return painter_.isActive() ? &painter_ : nullptr; }
  void DrawImage(int left, int top, int width, int height, const plat::PrintImage& image, int sx, int sy, int sw,
                 int sh) override {
    if (!painter_.isActive() || image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0) return;
    if (image.pixels.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) return;
    // QImage only wraps the caller's pixels without copying them, which is why the size is checked
    // above; rows must follow each other without padding, four bytes a pixel.
    const QImage picture(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
                         image.width * 4, QImage::Format_ARGB32);
    painter_.drawImage(QRect(left, top, width, height), picture, QRect(sx, sy, sw, sh));
  }

 private:
  void ApplyFont() {
    if (!painter_.isActive()) return;
    QPen pen(Qt::black);
    // The line width grows with the resolution: 600 dpi gives 4 pixels, and anything below 300
    // gives 1.
    pen.setWidth(std::max(1, printer_->resolution() / 150));
    painter_.setPen(pen);
    painter_.setBackgroundMode(Qt::TransparentMode);
    if (haveFont_) painter_.setFont(font_);
  }
  void RemovePartial() {
    if (!partial_.isEmpty()) QFile::remove(partial_);
    partial_.clear();
  }

  // Declared before the painter so that it is destroyed after it; the painter refers to this
  // printer.
  std::unique_ptr<QPrinter> printer_;
  QPainter painter_;
  QFont font_;
  bool haveFont_ = false;
  int pixelSize_ = 1;
  std::optional<QFontMetrics> metrics_;
  QString target_, partial_;
  int pages_ = 0;
};

}  // namespace

std::unique_ptr<plat::PrintDevice> OpenPdfPrinterForTesting(const std::string& path, const PdfPage& page) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setResolution(page.resolution);
  printer->setOutputFileName(QString::fromStdString(path));  // not text: a path for the file system
  QPageLayout layout(QPageSize(QSizeF(page.widthMm, page.heightMm), QPageSize::Millimeter), QPageLayout::Portrait,
                     QMarginsF(page.borderMm, page.borderMm, page.borderMm, page.borderMm), QPageLayout::Millimeter);
  printer->setPageLayout(layout);
  // Puts the origin at the corner of the printable area, so that drawing at 0,0 starts inside the
  // border.
  printer->setFullPage(false);
  return std::make_unique<QtPrintDevice>(std::move(printer));
}

std::unique_ptr<plat::PrintDevice> OpenNamedPrinter(const std::string& name) {
  // not text: the printer as the system names it
  QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(name));
  if (info.isNull()) return nullptr;
  auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  if (!printer->isValid()) return nullptr;
  return std::make_unique<QtPrintDevice>(std::move(printer));
}

std::unique_ptr<plat::PrintDevice> RunPrintDialog(QWidget* owner, bool hideSelection) {
  // An installed handler replaces the dialog entirely, and hideSelection does not reach it.
  if (DialogHandler()) return DialogHandler()(owner);
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QPrintDialog dlg(printer.get(), owner);
  QAbstractPrintDialog::PrintDialogOptions opts = dlg.options();
  if (hideSelection) opts &= ~QAbstractPrintDialog::PrintSelection;
  dlg.setOptions(opts);
  if (dlg.exec() != QDialog::Accepted) return nullptr;
  return std::make_unique<QtPrintDevice>(std::move(printer));
}

// Null for a null or foreign device and outside a running job. The painter still belongs to the
// device, so it must not be kept past the job's end.
QPainter* PrintPainter(plat::PrintDevice* dc) {
  auto* qt = dynamic_cast<QtPrintDevice*>(dc);
  return qt ? qt->Painter() : nullptr;
}

void SetPrintDialogHandlerForTesting(PrintDialogHandler handler) { DialogHandler() = std::move(handler); }

}  // namespace platui
