// Installing a set from its public checkpoint, around the conversion: a missing converter is
// refused before the hub is asked for a byte, a set already there is converted again only
// when a required model is not whole, the phases report the bytes fetched and the
// conversion's own fraction, and a killed conversion keeps the fetched checkpoint so that
// the next attempt converts without fetching it again. Stand-in converters (shell scripts)
// take the place of the real one; the loopback hub serves the checkpoint's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Rivulet/hub/CheckpointInstaller.hpp"
#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/RetryPolicy.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "Rivulet/models/PublicCheckpoint.hpp"
#include "platform/core/ConverterProcess.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/http/HubTestServer.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kWeightsBytes = 3 << 20;

class CheckpointInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    environment.set("REGISTRY_URL", hub.baseUrl())
        .set("MODEL_REGISTRY_URL", std::nullopt)
        .set("HF_TOKEN", std::nullopt)
        .set("HUGGING_FACE_HUB_TOKEN", std::nullopt)
        .set("HOME", (folder.path() / "home").string());
    previousSleeper_ = RetryPolicy::setSleeper([](std::chrono::nanoseconds, std::stop_token) {});
    for (const std::string& file : checkpoint().fetched())
      hub.addFile(checkpoint().repository, file,
                  file == "model.safetensors" ? std::string(kWeightsBytes, 'w') : "{}");
  }
  void TearDown() override { RetryPolicy::setSleeper(std::move(previousSleeper_)); }

  static const PublicCheckpoint& checkpoint() {
    static const PublicCheckpoint parakeet = PublicCheckpoint::of(Repo::parakeetV3).front();
    return parakeet;
  }
  fs::path models() const { return folder.path() / "models"; }

  // A stand-in converter running `body` after reporting half its work.
  fs::path converter(const std::string& name, const std::string& body) const {
    const fs::path path = folder.path() / name;
    std::ofstream(path) << "#!/bin/sh\necho progress 0.50\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  std::size_t fileRequests() const {
    std::size_t count = 0;
    for (const std::string& file : checkpoint().fetched())
      count += hub.fileRequests(checkpoint().repository, file).size();
    return count;
  }

  testing_support::HubTestServer hub;
  testing_support::TemporaryDirectory folder;
  testing_support::ScopedEnvironment environment;

 private:
  RetryPolicy::Sleeper previousSleeper_;
};

TEST_F(CheckpointInstallerTest, AMissingConverterIsRefusedBeforeAnyRequest) {
  const fs::path missing = folder.path() / "no-such-converter";
  // Set but not executable is as good as missing.
  const fs::path notExecutable = folder.path() / "convert-model.txt";
  std::ofstream(notExecutable) << "#!/bin/sh\n";
  for (const fs::path& place : {missing, notExecutable}) {
    SCOPED_TRACE(place);
    environment.set("QUEDRA_CONVERTER", place.string());
    try {
      CheckpointInstaller::install(Repo::parakeetV3, models(), DownloadConfig::defaults(), {});
      FAIL() << "an install without a converter must be refused";
    } catch (const DownloadError& error) {
      EXPECT_EQ(error.kind(), DownloadError::Kind::converterMissing);
      EXPECT_EQ(std::string(error.what()), "Cannot make parakeet-tdt-0.6b-v3: No model converter at " +
                                               place.string() +
                                               "; set QUEDRA_CONVERTER to the convert-model program");
    }
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_FALSE(fs::exists(models()));
  }
}

TEST_F(CheckpointInstallerTest, TheConverterIsLookedForWhereThePackagesAreInstalled) {
  environment.set("QUEDRA_CONVERTER", std::nullopt);
  platform::ConverterProcess::setDefaultCommand(folder.path() / "default-converter");
  const std::vector<fs::path> places = platform::ConverterProcess::places();
  ASSERT_GE(places.size(), 2u);
  EXPECT_EQ(places.front(), folder.path() / "default-converter");
  // Then the installed layout: beside this program's prefix, and under the packages' own.
  const fs::path prefix = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  EXPECT_EQ(places[1], prefix / "libexec" / "quedra" / "convert-model");
  for (std::size_t i = 1; i < places.size(); ++i)
    EXPECT_TRUE(places[i].string().ends_with("/libexec/quedra/convert-model")) << places[i];
  const std::string message = platform::ConverterProcess::notFoundMessage();
  for (const fs::path& place : places) EXPECT_NE(message.find(place.string()), std::string::npos) << message;
  platform::ConverterProcess::setDefaultCommand({});
}

TEST_F(CheckpointInstallerTest, ASetIsConvertedUnlessEveryRequiredModelIsThereWhole) {
  environment.set("QUEDRA_CONVERTER", converter("refusing", "exit 1").string());
  const ModelNameSet required = ModelNames::getRequiredModelNames(Repo::parakeetV3, std::nullopt);
  const fs::path set = models() / Repo(Repo::parakeetV3).folderName();
  for (const std::string& name : required) {
    if (!name.ends_with(".mlmodelc")) {
      testing_support::writeFile(set / name, "{}");
      continue;
    }
    testing_support::writeFile(set / name / "model.pt", "weights");
    testing_support::writeFile(set / name / "model.json", "{}");
  }
  const auto install = [&] {
    return CheckpointInstaller::installUnlessPresent(Repo::parakeetV3, models(), required,
                                                     DownloadConfig::defaults(), {});
  };
  EXPECT_FALSE(install());
  EXPECT_TRUE(hub.requests().empty());

  // A compiled model that lost its description is no model: the set is made again.
  fs::remove(set / *required.begin() / "model.json");
  EXPECT_THROW(install(), DownloadError);
  EXPECT_EQ(fileRequests(), checkpoint().fetched().size());
}

TEST_F(CheckpointInstallerTest, TheDownloadReportsItsBytesAndTheConversionItsOwnFraction) {
  environment.set("QUEDRA_CONVERTER", converter("converts", "echo progress 1.00").string());
  std::vector<DownloadProgress> reports;
  ASSERT_TRUE(
      CheckpointInstaller::install(Repo::parakeetV3, models(), DownloadConfig::defaults(),
                                   [&](const DownloadProgress& report) { reports.push_back(report); }));
  std::vector<DownloadProgress> downloading;
  std::vector<double> converted;
  for (const DownloadProgress& report : reports) {
    if (report.phase.kind == DownloadPhase::Kind::downloading && report.phase.bytesTotal > 0)
      downloading.push_back(report);
    if (report.phase.kind == DownloadPhase::Kind::converting) converted.push_back(report.phase.converted);
  }
  ASSERT_FALSE(downloading.empty());
  // The weights come last: once they are done the bytes are the whole checkpoint's.
  const DownloadProgress& last = downloading.back();
  EXPECT_EQ(last.phase.bytesDone, last.phase.bytesTotal);
  EXPECT_GE(last.phase.bytesTotal, static_cast<std::int64_t>(kWeightsBytes));
  for (const DownloadProgress& report : downloading)
    EXPECT_LE(report.phase.bytesDone, report.phase.bytesTotal);
  // Every conversion report comes after the download's, from 0 through the converter's half to 1.
  EXPECT_EQ(converted, (std::vector<double>{0.0, 0.5, 1.0, 1.0}));
  EXPECT_EQ(reports.back(), (DownloadProgress{0.5, DownloadPhase::converting(1.0)}));
  EXPECT_FALSE(fs::exists(models() / ".checkpoints")) << "a converted checkpoint has served";
}

TEST_F(CheckpointInstallerTest, AKilledConversionKeepsTheDownloadAndNamesTheLikelyCause) {
  environment.set("QUEDRA_CONVERTER", converter("killed", "kill -9 $$").string());
  try {
    CheckpointInstaller::install(Repo::parakeetV3, models(), DownloadConfig::defaults(), {});
    FAIL() << "a killed conversion must fail the install";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.kind(), DownloadError::Kind::conversionFailed);
    EXPECT_EQ(
        error.reason(),
        "the converter was stopped by the system, most often for lack of memory: it needs about 2.8 GB");
  }
  const std::size_t fetched = fileRequests();
  EXPECT_EQ(fetched, checkpoint().fetched().size());
  EXPECT_EQ(
      fs::file_size(CheckpointInstaller::checkpointFolder(checkpoint(), models()) / "model.safetensors"),
      kWeightsBytes);

  // The retry converts what is on disk; only a conversion that succeeds lets it go.
  environment.set("QUEDRA_CONVERTER", converter("converts", "echo progress 1.00").string());
  EXPECT_TRUE(CheckpointInstaller::install(Repo::parakeetV3, models(), DownloadConfig::defaults(), {}));
  EXPECT_EQ(fileRequests(), fetched);
  EXPECT_FALSE(fs::exists(models() / ".checkpoints"));
}

// A converter that ends by itself with a failure judged the files: the next attempt fetches
// them afresh rather than converting the same bytes again.
TEST_F(CheckpointInstallerTest, ARefusedCheckpointIsFetchedAfresh) {
  environment.set(
      "QUEDRA_CONVERTER",
      converter("refuses", "echo 'convert-model: not a Parakeet TDT model folder'; exit 1").string());
  try {
    CheckpointInstaller::install(Repo::parakeetV3, models(), DownloadConfig::defaults(), {});
    FAIL() << "a refused checkpoint must fail the install";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.reason(), "not a Parakeet TDT model folder");
  }
  EXPECT_FALSE(fs::exists(models() / ".checkpoints"));
}

}  // namespace
}  // namespace rivulet
