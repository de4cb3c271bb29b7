// The velmoor command line: its verbs and options, parsed and handed to the verbs.
#include "cli/CommandLine.h"

#include <Version.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string_view>

#include "cli/Commands.h"
#include "image/FormatRegistry.h"

namespace velmoor::cli {

namespace {

// "png, bmp, tif/tiff, ...": every type a picture can be written in, by all its names.
std::string outputTypes() {
  std::string list;
  for (const image::Codec* codec : image::registeredCodecs()) {
    if (!codec->canEncode) continue;
    if (!list.empty()) list += ", ";
    for (const std::string_view extension : codec->extensions)
      list += std::string(extension) + (extension == codec->extensions.back() ? "" : "/");
  }
  return list;
}

}  // namespace

int runCommandLine(int argc, char** argv) {
  CLI::App app{"Velmoor hides a file inside a picture, with another picture as the key."};
  app.set_version_flag("--version", std::string(kVersion));
  app.set_help_all_flag("--help-all", "Print the help of every command");
  app.require_subcommand(1);

  CommandOptions o;
  const auto quietAndJson = [&o](CLI::App* command) {
    command->add_flag("-q,--quiet", o.quiet, "Print nothing on success");
    command->add_flag("--json", o.json, "Print one JSON object on standard output");
  };

  auto* hide = app.add_subcommand("hide", "Hide a file in a picture");
  hide->add_option("-c,--carrier", o.carrier, "Picture to hide the file in")->required();
  hide->add_option("-k,--key", o.key, "Key picture")->required();
  hide->add_option("-m,--message", o.message, "File to hide; - reads it from standard input")
      ->required();
  hide->add_option("-o,--output", o.output,
                   "Picture to write; its extension, in any case, chooses the format (" +
                       outputTypes() + ")")
      ->required();
  hide->add_option("--format", o.format, "Write this format whatever the output's extension");
  hide->add_option("--name", o.storedName,
                   "Store the extension of this name instead of the message file's own");
  hide->add_flag("-f,--force", o.force, "Replace an existing output");
  quietAndJson(hide);

  auto* extract = app.add_subcommand("extract", "Extract a hidden file");
  extract->add_option("-i,--input", o.picture, "Picture holding the file")->required();
  extract->add_option("-k,--key", o.key, "Key picture")->required();
  extract
      ->add_option("-o,--output", o.output,
                   "Name to write; the hidden file's extension is appended unless the name "
                   "ends in it. - writes the file to standard output and its extension to "
                   "standard error")
      ->required();
  extract->add_flag("-f,--force", o.force, "Replace an existing output");
  extract->add_flag("--ignore-seal", o.ignoreSeal,
                    "Write the file even when its seal says it was damaged or altered "
                    "(exit status 3)");
  quietAndJson(extract);

  auto* keyCheck = app.add_subcommand("key-check", "Say whether a picture serves as key");
  keyCheck->add_option("KEY", o.key, "Key picture")->required();
  quietAndJson(keyCheck);

  auto* info = app.add_subcommand(
      "info", "Describe a picture and what it can hold; with a key, whether it holds a file");
  info->add_option("PICTURE", o.picture, "Picture")->required();
  info->add_option("-k,--key", o.key,
                   "Key picture: say whether the picture holds a file for it (exit status 1 "
                   "when not), without writing anything");
  quietAndJson(info);

  auto* analyse = app.add_subcommand(
      "analyse", "How the classic statistical tests read a picture, now or after hiding");
  analyse->add_option("PICTURE", o.picture, "Picture")->required();
  auto* payload =
      analyse->add_option("--payload", o.payload, "Predict the readings after hiding N bytes");
  analyse->add_option("-m,--message", o.message, "Predict the readings after hiding this file")
      ->excludes(payload);
  analyse->add_flag("--json", o.json, "Print one JSON object on standard output");

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    // A script that asked for JSON gets its one object even when the line cannot be parsed.
    if (std::any_of(argv + 1, argv + argc,
                    [](const char* argument) { return std::string_view(argument) == "--json"; }))
      reportUsageError(e.what());
    return kUsage;
  }

  if (*hide) return velmoor::cli::hide(o);
  if (*extract) return velmoor::cli::extract(o);
  if (*keyCheck) return velmoor::cli::keyCheck(o);
  if (*info) return velmoor::cli::info(o);
  return velmoor::cli::analyse(o);
}

}  // namespace velmoor::cli
