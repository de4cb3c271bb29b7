// The velmoor command: hide, extract, key-check and info, sharing the desktop's runs.
#include <CLI/CLI.hpp>
#include <iostream>

#include "carrier/CarrierLayout.h"
#include "cli/TerminalView.h"
#include "files/InterruptCleanup.h"
#include "image/FormatRegistry.h"
#include "image/ImageFile.h"
#include "keying/KeyMaterial.h"
#include "runs/ExtractSession.h"
#include "runs/HideSession.h"
#include "runs/KeyPicture.h"
#include "runs/OutputFile.h"

namespace {

using namespace velmoor;

constexpr int kFailure = 1;
constexpr int kUsage = 2;
// Written with --ignore-seal although the seal says the file was damaged or altered.
constexpr int kWrittenDespiteBrokenSeal = 3;

int exitCode(runs::Outcome outcome) { return outcome == runs::Outcome::Done ? 0 : kFailure; }

// Runs the steps one after another, stopping at the first that does not complete.
template <class... Step>
runs::Outcome inOrder(Step&&... steps) {
  runs::Outcome outcome = runs::Outcome::Done;
  ((outcome == runs::Outcome::Done ? (outcome = steps(), 0) : 0), ...);
  return outcome;
}

int hide(const std::string& carrierPath, const std::string& keyPath, const std::string& messagePath,
         const std::string& outputPath, bool force) {
  using runs::FilePurpose;
  cli::TerminalView<runs::HideView> view({{FilePurpose::OriginalImage, carrierPath},
                                          {FilePurpose::KeyImage, keyPath},
                                          {FilePurpose::MessageFile, messagePath},
                                          {FilePurpose::SaveImage, outputPath}},
                                         force);
  keying::KeyMaterial key;
  runs::HideSession session(view, key);
  return exitCode(inOrder([&] { return runs::checkPictureOutput(view, outputPath); },
                          [&] { return session.loadOriginalImage(); },
                          [&] { return session.loadKeyImage(); },
                          [&] { return session.loadMessageFile(); }));
}

int extract(const std::string& picturePath, const std::string& keyPath,
            const std::string& outputPath, bool force, bool ignoreSeal) {
  using runs::FilePurpose;
  cli::TerminalView<runs::ExtractView> view({{FilePurpose::StegImage, picturePath},
                                             {FilePurpose::KeyImage, keyPath},
                                             {FilePurpose::SaveExtracted, outputPath}},
                                            force);
  keying::KeyMaterial key;
  runs::ExtractSession session(view, key);
  session.ignoreBrokenSeal(ignoreSeal);
  const int code = exitCode(inOrder([&] { return runs::checkExtractedOutput(view, outputPath); },
                                    [&] { return session.loadStegImage(); },
                                    [&] { return session.loadKeyImage(); },
                                    [&] { return session.extractMessageFile(); }));
  if (code == 0 && session.sealVerdict() == carrier::SealVerdict::Broken)
    return kWrittenDespiteBrokenSeal;
  return code;
}

// Says whether a picture is accepted as a key, never anything derived from it.
int keyCheck(const std::string& keyPath) {
  keying::KeyMaterial key;
  const runs::KeyJudgement judgement = runs::judgeKeyPicture(keyPath, key);
  if (!judgement.picture) {
    std::cerr << keyPath << ": " << judgement.loadError << '\n';
    return kFailure;
  }
  if (!judgement.accepted()) {
    std::cerr << keyPath << " is refused as a key picture:" << judgement.refusal << '\n';
    return kFailure;
  }
  std::cout << keyPath << " is accepted as a key picture\n";
  return 0;
}

int info(const std::string& path) {
  const image::LoadResult loaded =
      image::loadImage(path, image::formatOfOwnExtension(image::extensionOf(path)));
  if (!loaded.image) {
    std::cerr << path << ": cannot be read: " << loaded.error << '\n';
    return kFailure;
  }
  const image::Image& picture = *loaded.image;
  std::cout << "format:         " << image::findCodec(picture.sourceFormat())->name << '\n'
            << "width:          " << picture.width() << '\n'
            << "height:         " << picture.height() << '\n'
            << "bits per pixel: " << picture.bitsPerPixel() << '\n'
            << "grey-scale:     " << (picture.isGrayScale() ? "yes" : "no") << '\n';
  if (picture.width() < carrier::kMinimumCarrierWidth) {
    std::cout << "capacity:       none: narrower than 90 pixels, it cannot hold a message\n";
  } else {
    const std::int32_t capacity = carrier::ComputeCapacity(picture.width(), picture.height());
    std::cout << "capacity:       " << capacity << " bytes (" << capacity / 1024 << "kb); "
              << "a message file must be shorter\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const files::InterruptCleanup interruptCleanup;
  CLI::App app{"Velmoor hides a file inside a picture, with another picture as the key."};
  app.set_version_flag("--version", "2.0.0.1");
  app.require_subcommand(1);

  std::string carrierPath, keyPath, messagePath, outputPath, picturePath;
  bool force = false;

  auto* hideCommand = app.add_subcommand("hide", "Hide a file in a picture");
  hideCommand->add_option("-c,--carrier", carrierPath, "Picture to hide the file in")->required();
  hideCommand->add_option("-k,--key", keyPath, "Key picture")->required();
  hideCommand->add_option("-m,--message", messagePath, "File to hide")->required();
  hideCommand
      ->add_option("-o,--output", outputPath,
                   "Picture to write; its extension chooses the format "
                   "(png, bmp, tif, tga, gif, pcx, jp2, jpc, pnm, ras)")
      ->required();
  hideCommand->add_flag("-f,--force", force, "Replace an existing output");

  auto* extractCommand = app.add_subcommand("extract", "Extract a hidden file");
  extractCommand->add_option("-i,--input", picturePath, "Picture holding the file")->required();
  extractCommand->add_option("-k,--key", keyPath, "Key picture")->required();
  extractCommand
      ->add_option("-o,--output", outputPath,
                   "Name to write; the hidden file's extension is appended")
      ->required();
  extractCommand->add_flag("-f,--force", force, "Replace an existing output");
  bool ignoreSeal = false;
  extractCommand->add_flag("--ignore-seal", ignoreSeal,
                           "Write the file even when its seal says it was damaged or altered "
                           "(exit status 3)");

  auto* keyCheckCommand = app.add_subcommand("key-check", "Say whether a picture serves as key");
  keyCheckCommand->add_option("KEY", keyPath, "Key picture")->required();

  auto* infoCommand = app.add_subcommand("info", "Describe a picture and what it can hold");
  infoCommand->add_option("PICTURE", picturePath, "Picture")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kUsage;
  }

  if (*hideCommand) return hide(carrierPath, keyPath, messagePath, outputPath, force);
  if (*extractCommand) return extract(picturePath, keyPath, outputPath, force, ignoreSeal);
  if (*keyCheckCommand) return keyCheck(keyPath);
  return info(picturePath);
}
