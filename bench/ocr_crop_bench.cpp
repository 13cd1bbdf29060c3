// The OCR window's picture work against bare JPEG encoding: a quarter turn of
// a 3264 x 2448 test card, and the crop of that card fitted in a 960 x 1050
// panel all the way to the request body (stretch, JPEG 90, temporary file,
// body text). Prints "turn <n>" (turn / card encode) and, last, "ratio <n>"
// (crop to body / crop encode).
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "documents/Cloud_ocr_api.h"
#include "documents/Ocr.h"
#include "platform/jpeg/JpegEncode.h"
#include "ui/Scale.h"

namespace {

constexpr int kCardWidth = 3264;
constexpr int kCardHeight = 2448;

// A page-like card: a soft background, colour bars and lines of "text", so
// the encoder has the detail of a photographed document.
QImage MakeCard() {
  QImage card(kCardWidth, kCardHeight, QImage::Format_RGB888);
  QPainter p(&card);
  QLinearGradient shade(0, 0, kCardWidth, kCardHeight);
  shade.setColorAt(0, QColor(236, 232, 222));
  shade.setColorAt(1, QColor(200, 196, 188));
  p.fillRect(card.rect(), shade);
  const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green,
                         Qt::magenta, Qt::red, Qt::blue, Qt::black};
  for (int i = 0; i < 8; ++i) p.fillRect(200 + i * 350, 150, 350, 300, bars[i]);
  QFont font("WenQuanYi Micro Hei");
  font.setPixelSize(64);
  p.setFont(font);
  p.setPen(QColor(30, 30, 40));
  for (int line = 0; line < 26; ++line)
    p.drawText(200, 600 + line * 70,
               QString::fromUtf8("第%1行 The quick brown fox 识别文字 0123456789").arg(line + 1));
  p.end();
  return card;
}

QImage& Card() {
  static QImage card = MakeCard();
  return card;
}

// The window, made once the application exists and freed before it ends.
std::unique_ptr<TFormOcr> gForm;

TFormOcr& Form() {
  if (!gForm) {
    gForm = std::make_unique<TFormOcr>(std::make_unique<TNoOcrHost>());
    gForm->Image01->bitmap = Card();
    gForm->FitPicture();
  }
  return *gForm;
}

std::vector<uint8_t> Encode(const QImage& image) {
  return platform::EncodeJpeg(image.constBits(), image.width(), image.height(),
                              image.bytesPerLine(), platform::JpegPixels::kRgb,
                              platform::JpegSampling::k420, OcrCropQuality);
}

void BM_TurnLeft(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RotatePictureLeft24(Card()));
}

void BM_CardEncode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Encode(Card()));
}

void BM_CropToBody(benchmark::State& state) {
  TFormOcr& form = Form();
  for (auto _ : state) {
    const std::string path = form.WriteVisibleCrop();
    auto body = LoadImageRequestBody(path);
    if (path.empty() || !body) {
      state.SkipWithError("crop failed");
      break;
    }
    std::filesystem::remove(path);
    benchmark::DoNotOptimize(body);
  }
}

void BM_CropEncode(benchmark::State& state) {
  const OcrCropGeometry g = Form().VisibleCrop();
  const QImage crop =
      StretchNearest24(Card(), g.source, g.output.width(), g.output.height());
  for (auto _ : state) benchmark::DoNotOptimize(Encode(crop));
}

// The parts of the crop to body, to see where its time goes. The stretch is
// timed into a whole bitmap; the crop itself hands it to the encoder row by row.
void BM_CropStretch(benchmark::State& state) {
  const OcrCropGeometry g = Form().VisibleCrop();
  for (auto _ : state)
    benchmark::DoNotOptimize(StretchNearest24(Card(), g.source, g.output.width(), g.output.height()));
}

void BM_CropBody(benchmark::State& state) {
  const std::string path = Form().WriteVisibleCrop();
  for (auto _ : state) benchmark::DoNotOptimize(LoadImageRequestBody(path));
  std::filesystem::remove(path);
}

BENCHMARK(BM_CropStretch)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CropBody)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_TurnLeft)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CardEncode)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CropToBody)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CropEncode)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

class TimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred && r.iterations > 0) perRun[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> perRun;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The picture half of a 1920 x 1050 screen is the 960 x 1050 panel.
  setenv("ORBIVUE_SCREEN", "1920x1050", 1);
  QApplication app(argc, argv);
  InitScaleFactors();
  benchmark::Initialize(&argc, argv);
  TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const OcrCropGeometry g = Form().VisibleCrop();
  std::printf("crop %dx%d from a %dx%d card\n", g.output.width(), g.output.height(), kCardWidth,
              kCardHeight);
  const double turn = reporter.perRun["BM_TurnLeft"];
  const double cardEncode = reporter.perRun["BM_CardEncode"];
  const double body = reporter.perRun["BM_CropToBody"];
  const double cropEncode = reporter.perRun["BM_CropEncode"];
  int rc = 1;
  if (turn > 0 && cardEncode > 0 && body > 0 && cropEncode > 0) {
    std::printf("turn %.3f\n", turn / cardEncode);
    std::printf("ratio %.3f\n", body / cropEncode);
    rc = 0;
  } else {
    std::printf("ratio unavailable\n");
  }
  gForm.reset();
  return rc;
}
