// SPDX-License-Identifier: GPL-3.0-or-later
// The velmoor command line: its verbs and options, parsed and handed to the verbs.
#include "cli/CommandLine.h"

#include <Version.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <string_view>

#include "cli/Commands.h"
#include "image/FormatRegistry.h"
#include "runs/PictureFormats.h"

namespace velmoor::cli {

namespace {

// "png, bmp, tif/tiff, ...": every type a picture can be written in, by all its names.
std::string outputTypes() {
  // Walks the codecs in registry order and skips those that cannot encode, so the help names just
  // the types that can be written.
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
  // Exactly one verb must be given. The dispatch at the end relies on this when it falls through
  // to analyse without testing for it.
  app.require_subcommand(1);
  // The help, and the man page made from it, in the user's words rather than the parser's: each
  // value is named for what it is, and an enumeration shows its choices.
  app.get_formatter()->label("REQUIRED", "(required)");
  app.get_formatter()->label("Excludes", "not with");

  // One object takes the values of all verbs, bound by reference, so it must outlive the parse.
  // Verbs can share a field, such as key or layout, because just one verb is parsed per run.
  CommandOptions o;
  // The transformer turns a name, in any case, into its enum value and fails the parse on a word
  // it does not know. Its own description is blanked so that the help shows the choices once,
  // through type_name.
  const auto embedding = [&o](CLI::App* command, const std::string& help) {
    command->add_option("--embed", o.writing, help)
        ->transform(
            CLI::CheckedTransformer(
                std::map<std::string, runs::Writing>{{"matching", runs::Writing::Matching},
                                                     {"replacement", runs::Writing::Replacement}},
                CLI::ignore_case)
                .description(""))
        ->type_name("matching|replacement");
  };
  // Only hide passes true. analyse offers no jpeg choice, since it turns to the coefficients by
  // itself when it can load them from a JPEG file.
  const auto layoutNames = [](bool withJpeg) {
    std::map<std::string, runs::Layout> names{{"adaptive", runs::Layout::Adaptive},
                                              {"classic", runs::Layout::Classic}};
    if (withJpeg) names.emplace("jpeg", runs::Layout::Jpeg);
    return CLI::CheckedTransformer(names, CLI::ignore_case).description("");
  };
  const auto jpegCosts = [&o](CLI::App* command, const std::string& help) {
    command->add_option("--jpeg-costs", o.jpegCosts, help)
        ->transform(
            CLI::CheckedTransformer(
                std::map<std::string, runs::JpegCosts>{{"j-uniward", runs::JpegCosts::JUniward},
                                                       {"uerd", runs::JpegCosts::Uerd}},
                CLI::ignore_case)
                .description(""))
        ->type_name("j-uniward|uerd");
  };
  const auto quietAndJson = [&o](CLI::App* command) {
    command->add_flag("-q,--quiet", o.quiet, "Print nothing on success");
    command->add_flag("--json", o.json, "Print one JSON object on standard output");
  };

  // Never the passphrase itself: arguments are seen in process lists and shell histories.
  const auto passphraseOptions = [&o](CLI::App* command, const std::string& typed,
                                      const std::string& file) {
    // The file option is made first because the flag needs its pointer for excludes. The exclusion
    // works both ways, so a line naming both is refused whichever comes first.
    auto* fromFile =
        command->add_option("--passphrase-file", o.passphraseFile, file)->type_name("FILE");
    command->add_flag("--passphrase", o.passphrase, typed)->excludes(fromFile);
  };

  // The picture a verb works on and the key picture, both required.
  const auto pictureAndKey = [&o](CLI::App* command, const std::string& names, std::string& picture,
                                  const std::string& help) {
    // The caller picks the field: hide fills carrier and extract fills picture, while the key
    // lands in the same field for both.
    command->add_option(names, picture, help)->required()->type_name("PICTURE");
    command->add_option("-k,--key", o.key, "Key picture")->required()->type_name("PICTURE");
  };

  auto* hide = app.add_subcommand("hide", "Hide a file in a picture");
  pictureAndKey(hide, "-c,--carrier", o.carrier, "Picture to hide the file in");
  // Each -m takes exactly one value, so a word after it is not taken as a second message; several
  // files need several -m. Being required, the list is not empty when hide reads its first entry.
  hide->add_option("-m,--message", o.messages,
                   "File to hide; - reads it from standard input. Given several times, or naming "
                   "a folder, hides them all in an envelope, names kept relative to what was "
                   "named")
      ->required()
      ->allow_extra_args(false)
      ->type_name("FILE");
  hide->add_option("-o,--output", o.output,
                   "Picture to write; its extension, in any case, chooses the format (" +
                       outputTypes() +
                       "); .jpg or .jpeg, for a JPEG carrier, hides in its own coefficients")
      ->required()
      ->type_name("PICTURE");
  hide->add_option("--format", o.format, "Write this format whatever the output's extension")
      ->type_name("TYPE");
  hide->add_option("--name", o.storedName,
                   "Store the extension of this name instead of the message file's own; in an "
                   "envelope, the name standard input (-m -) is stored under")
      ->type_name("NAME");
  hide->add_flag("-f,--force", o.force, "Replace an existing output");
  // The pointer is kept because the value alone cannot tell a default from a choice: its count is
  // checked after the parse, when --embed replacement meets a layout the user named.
  auto* layout =
      hide->add_option("--layout", o.layout,
                       "Where the file goes: adaptive (the default) keys it into the values "
                       "where texture hides a change, always as an envelope; classic writes the "
                       "record every other implementation reads (implied by --embed replacement); "
                       "jpeg keys it into a JPEG carrier's own coefficients and writes a JPEG "
                       "(implied by a .jpg output)")
          ->transform(layoutNames(true))
          ->type_name("adaptive|classic|jpeg");
  jpegCosts(hide,
            "What prices a change to a JPEG's coefficients in the jpeg layout: j-uniward (the "
            "default) or uerd, faster; either is "
            "read back the same way");
  hide->add_flag("--allow-jpeg-source", o.allowJpegSource,
                 "Hide even in a JPEG file or a picture decompressed from one, although "
                 "the changed pixels betray the hide with certainty");
  embedding(hide,
            "How the lowest bits are written: matching (the default) moves a value by one up "
            "or down, replacement sets the bit as every other implementation does; both store "
            "the same bits");
  hide->add_flag("--envelope", o.envelope,
                 "Hide even one file in an envelope: compressed, with its name and time, and "
                 "sealed with age for the key picture's identity (see key-check "
                 "--write-age-identity) unless a passphrase is asked for");
  passphraseOptions(hide, "Seal the envelope with a passphrase, asked twice on the terminal",
                    "Seal the envelope with the first line of FILE as passphrase");
  quietAndJson(hide);

  auto* extract = app.add_subcommand("extract", "Extract a hidden file");
  pictureAndKey(extract, "-i,--input", o.picture, "Picture holding the file");
  // Not marked as required, because --list works without it. The extract verb itself refuses an
  // empty output when --list is absent.
  extract
      ->add_option("-o,--output", o.output,
                   "Name to write; the hidden file's extension is appended unless the name "
                   "ends in it. - writes the file to standard output and its extension to "
                   "standard error. For an envelope, "
                   "the folder its files are restored into (created if missing), all or "
                   "nothing; - writes the bytes of its one file (or of the one --member), "
                   "and its name to standard error")
      ->type_name("PATH");
  extract->add_flag("-f,--force", o.force,
                    "Replace an existing output (for an envelope: files, never folders)");
  auto* raw = extract->add_flag("--raw", o.raw,
                                "Write an envelope as it is stored, NAME.age, without opening it");
  extract
      ->add_flag("--list", o.list,
                 "List an envelope's files (name, size, time) and write nothing; -o is not needed")
      ->excludes(raw);
  passphraseOptions(extract,
                    "Open an envelope with a passphrase asked on the terminal (as it is anyway "
                    "when one is needed and none is given); a file the adaptive layout hid with "
                    "a passphrase is found only with it",
                    "Open an envelope with the first line of FILE as passphrase (else it is "
                    "asked on the terminal when needed); also finds a file the adaptive layout "
                    "hid with it");
  extract
      ->add_option("--member", o.members,
                   "Restore only this file or folder of an envelope (repeatable); with -o -, "
                   "the one file to write")
      ->type_name("NAME");
  extract->add_flag("--ignore-seal", o.ignoreSeal,
                    "Write the file even when its seal says it was damaged or altered "
                    "(exit status 3)");
  quietAndJson(extract);

  auto* keyCheck = app.add_subcommand("key-check", "Say whether a picture serves as key");
  keyCheck->add_option("KEY", o.key, "Key picture")->required()->type_name("PICTURE");
  keyCheck
      ->add_option("--write-age-identity", o.ageIdentityFile,
                   "Write the key picture's age identity to the new FILE (mode 0600), for "
                   "`age -d -i FILE`. It is a secret: it opens every envelope hidden with "
                   "this key picture without a passphrase")
      ->type_name("FILE");
  quietAndJson(keyCheck);

  auto* info = app.add_subcommand(
      "info", "Describe a picture and what it can hold; with a key, whether it holds a file");
  info->add_option("PICTURE", o.picture, "Picture")->required()->type_name("PICTURE");
  // Optional, unlike in hide and extract: with an empty key, info describes the picture and does
  // not look for a hidden file.
  info->add_option("-k,--key", o.key,
                   "Key picture: say whether the picture holds a file for it (exit status 1 "
                   "when not), without writing anything")
      ->type_name("PICTURE");
  passphraseOptions(info,
                    "With -k: list an envelope's files, asking its passphrase on the terminal",
                    "With -k: list an envelope's files, with the first line of FILE as passphrase");
  quietAndJson(info);

  auto* analyse = app.add_subcommand(
      "analyse", "How the classic statistical tests read a picture, now or after hiding");
  analyse->add_option("PICTURE", o.picture, "Picture")->required()->type_name("PICTURE");
  // A byte count and a message file both give the payload's size, since analyse takes the file's
  // length, so naming both is refused. With neither, the picture is read as it stands.
  auto* payload =
      analyse->add_option("--payload", o.payload, "Predict the readings after hiding N bytes")
          ->type_name("N");
  analyse->add_option("-m,--message", o.message, "Predict the readings after hiding this file")
      ->excludes(payload)
      ->type_name("FILE");
  embedding(analyse, "The writing the prediction is for: matching (the default) or replacement");
  auto* analyseLayout =
      analyse
          ->add_option("--layout", o.layout,
                       "The layout the prediction is for: classic (the default), the record's "
                       "rows; adaptive hides N bytes, envelope included, the way hide does; a "
                       "JPEG file is read in its own coefficients and predicted for the jpeg "
                       "layout")
          ->transform(layoutNames(false))
          ->type_name("adaptive|classic");
  jpegCosts(analyse,
            "The costs a jpeg-layout prediction hides with: j-uniward (the default) or uerd");
  analyse->add_flag("--json", o.json, "Print one JSON object on standard output");

  // Unknown arguments are kept rather than refused at once, so that they are named even when a
  // required option is missing too ("--bogus", not "--input is required").
  for (CLI::App* command : app.get_subcommands({})) command->allow_extras();
  // Without a filter, get_subcommands returns just the verbs that were parsed, unlike the call
  // above, whose empty filter returns all of them. The first verb with leftover words yields an
  // error naming them.
  const auto unknownArguments = [&app]() -> std::optional<CLI::ExtrasError> {
    for (const CLI::App* command : app.get_subcommands())
      if (const auto extras = command->remaining(); !extras.empty())
        return CLI::ExtrasError(command->get_name(), extras);
    return std::nullopt;
  };
  // The tries are nested so that an error thrown from the inner handler still reaches the outer
  // ones. ExtrasError is a ParseError and leaves the same way as other parsing errors.
  try {
    try {
      app.parse(argc, argv);
    } catch (const CLI::RequiredError&) {
      // By the time a required option is found missing, the words have already been sorted, so the
      // leftovers are known. Example: extract --bogus reports --bogus and not the missing --input.
      if (auto unknown = unknownArguments()) throw *unknown;
      throw;
    }
    // A complete line can still have leftovers: allow_extras let them through, so without this
    // check a mistyped option would be ignored and the verb would run.
    if (auto unknown = unknownArguments()) throw *unknown;
  } catch (const CLI::Success& e) {
    // Help and version requests arrive as Success, which derives from ParseError and must
    // therefore be caught first; exit prints the text and returns zero.
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Called to print the error; the library's own code is dropped so that a bad line ends with
    // kUsage. The arguments are then scanned by hand because o.json may still be unset when
    // parsing stops early.
    app.exit(e);
    // A script that asked for JSON gets its one object even when the line cannot be parsed.
    if (std::any_of(argv + 1, argv + argc,
                    [](const char* argument) { return std::string_view(argument) == "--json"; }))
      reportUsageError(e.what());
    return kUsage;
  }

  // For combinations the parser accepts but that contradict each other. The parse has succeeded by
  // now, so o.json holds the user's choice and no scan of the arguments is needed.
  const auto refuseLine = [&o](const std::string& problem) {
    std::cerr << problem << '\n';
    if (o.json) reportUsageError(problem);
    return kUsage;
  };
  // analyse predicts the classic record unless told otherwise.
  if (*analyse && !analyseLayout->count()) o.layout = runs::Layout::Classic;
  // Tells analyse that the line chose a pixel layout, outright or through replacement; it then
  // refuses a JPEG file that it reads by its coefficients. The classic default set just above does
  // not count as named.
  o.layoutNamed = analyseLayout->count() > 0 || o.writing == runs::Writing::Replacement;
  // Replacement implies classic. With --layout adaptive the line is refused; with --layout classic
  // or none, the layout ends up classic. The counts keep a default layout from being refused as if
  // the user had asked for it.
  if ((*hide || *analyse) && o.writing == runs::Writing::Replacement) {
    if ((layout->count() || analyseLayout->count()) && o.layout != runs::Layout::Classic)
      return refuseLine(
          "--embed replacement writes the classic record: it cannot go with --layout " +
          std::string(runs::layoutName(o.layout)));
    o.layout = runs::Layout::Classic;
  }
  // A JPEG output is the JPEG carrier with its own coefficients changed: the jpeg layout.
  if (*hide && o.format.empty() && runs::namesJpegOutput(o.output)) {
    // Must follow the replacement step: hide --embed replacement -o out.jpg has become classic by
    // now and is refused here, instead of being switched to jpeg.
    if (o.layout == runs::Layout::Classic)
      return refuseLine(
          "a .jpg output holds the file in the carrier's JPEG coefficients (the jpeg layout); the "
          "classic record needs a lossless output (.png)");
    o.layout = runs::Layout::Jpeg;
  } else if (*hide && o.layout == runs::Layout::Jpeg) {
    // Reached when jpeg was named but the branch above did not apply, for example with -o out.png.
    // The line is refused before any picture is read.
    return refuseLine("--layout jpeg writes a JPEG photograph: name the output .jpg");
  }
  // An App converts to true when it was parsed. The calls are qualified because the local
  // variables hide, extract and the rest shadow the functions of the same names.
  if (*hide) return velmoor::cli::hide(o);
  if (*extract) return velmoor::cli::extract(o);
  if (*keyCheck) return velmoor::cli::keyCheck(o);
  if (*info) return velmoor::cli::info(o);
  return velmoor::cli::analyse(o);
}

}  // namespace velmoor::cli
