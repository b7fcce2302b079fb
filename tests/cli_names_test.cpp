// File names beyond ASCII, as users give them: names in many scripts, with
// spaces and characters outside the Basic Multilingual Plane, inside
// directories named so too, paths longer than 260 characters, and the
// program's own name in its usage line.  On Windows (under Wine) these go
// through the UTF-16 command line and file calls; elsewhere names are bytes,
// so a name that is not valid UTF-8 works as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bitstring/bitstring.hpp"
#include "support/bitstrings.hpp"
#include "support/data.hpp"
#include "runner_kind.hpp"
#include "tool_test.hpp"

namespace {
using namespace bitstring::cli_testing;
using bitstring::testing::pack;
using bitstring::testing::random_bytes;
// File names and paths belong to a real file system: the web build's runs
// take the regular files of one directory, by name, and nothing else.
class NamesRun : public ToolTest {
public:
    void SetUp() override {
        ToolTest::SetUp();
        if (under_web_runner()) GTEST_SKIP() << "the web build's runs see the files of one directory by name only";
    }
};

struct Names {
    std::string label;
    std::string directory;  // holds the three files, relative to the working directory
    std::string data;
    std::string image;
    std::string output;
};

// Packs a data file into an image and unpacks it again under the given
// names, the names relative to the run's working directory (options.cwd),
// and checks every text and file; with -debug also debug.bin and debug.txt,
// which go to that directory.
void round_trip(const ToolTest& test, const Names& names, bool debug, const RunOptions& options = {}) {
    SCOPED_TRACE(names.label);
    const fs::path here = options.cwd;
    const fs::path directory = here / names.directory;
    std::filesystem::create_directories(test.path(directory.string()));
    const auto at = [&](const std::string& name) { return (directory / name).string(); };
    const auto named = [&](const std::string& name) { return (fs::path(names.directory) / name).string(); };

    const ByteVector data = random_bytes(900, 31, 40);
    const ByteVector image = sample_image();
    test.write(at(names.data), data);
    test.write(at(names.image), image);
    const auto packed = pack(data);
    const auto length = static_cast<std::uint32_t>(packed.bitstring.size());
    const std::uint32_t dest = 0x2345;

    std::vector<std::string> pack_arguments{named(names.data), named(names.image), hex(dest)};
    if (debug) pack_arguments.push_back("-debug");
    ASSERT_TRUE(printed(test.repacker(pack_arguments, options),
                        banner(Tool::repacker) + repack_start(dest) +
                            cache_line(packed.cache_value, packed.cache_count) + size_line(length),
                        0));
    EXPECT_EQ(test.read(at(names.image)), patched(image, dest, packed.bitstring));

    std::vector<std::string> unpack_arguments{named(names.image), named(names.output), hex(dest), hex(length)};
    if (debug) unpack_arguments.push_back("-debug");
    ASSERT_TRUE(printed(test.unpacker(unpack_arguments, options),
                        banner(Tool::unpacker) + unpack_start(dest, length) + std::string(DONE), 0));
    const ByteVector output = test.read(at(names.output));
    ASSERT_LE(output.size(), data.size());
    EXPECT_LE(data.size() - output.size(), 7u);
    EXPECT_TRUE(std::equal(output.begin(), output.end(), data.begin()));

    const fs::path debug_bin = here / "debug.bin";
    const fs::path debug_txt = here / "debug.txt";
    EXPECT_EQ(test.exists(debug_bin.string()), debug);
    EXPECT_EQ(test.exists(debug_txt.string()), debug);
    if (debug) {
        EXPECT_EQ(test.read(debug_bin.string()), packed.bitstring);
        std::string listing;
        ByteVector stored(image.begin() + dest, image.end());
        std::copy(packed.bitstring.begin(), packed.bitstring.end(), stored.begin());
        bitstring::unpack(stored, length, &listing);
        const ByteVector listed = test.read(debug_txt.string());
        EXPECT_EQ(std::string(listed.begin(), listed.end()), text(listing));
    }
}

const std::vector<Names>& names_in_scripts() {
    static const std::vector<Names> names{
        {"Japanese", "作業 フォルダ", "データ ファイル.bin", "ゲーム イメージ.rom", "出力 データ.bin"},
        {"Chinese", "工作 目录", "数据 文件.bin", "游戏 映像.rom", "输出 文件.bin"},
        {"Korean", "작업 폴더", "데이터 파일.bin", "게임 이미지.rom", "출력 파일.bin"},
        {"Cyrillic", "рабочая папка", "данные файла.bin", "образ игры.rom", "вывод данных.bin"},
        {"Greek", "φάκελος εργασίας", "δεδομένα αρχείου.bin", "εικόνα παιχνιδιού.rom", "έξοδος.bin"},
        {"Arabic", "مجلد العمل", "ملف البيانات.bin", "صورة اللعبة.rom", "الناتج.bin"},
        // Outside the Basic Multilingual Plane: surrogate pairs in UTF-16.
        {"EmojiAndExtensionB", "📁 work 𠀋", "🎮 data 😀.bin", "🕹 game 👾.rom", "💾 out 𩸽.bin"},
        {"Mixed", "Mixed ミックス 混合 혼합 смесь μείγμα خليط 🧩", "Ünïcödé データ δεδομένα 😀.bin",
         "Image イメージ 이미지 образ 🎮.rom", "Out 출력 输出 έξοδος الناتج 🚀.bin"},
    };
    return names;
}

TEST_F(NamesRun, RoundTripWithNamesInManyScripts) {
    for (const Names& names : names_in_scripts()) round_trip(*this, names, false);
}

TEST_F(NamesRun, DebugFilesGoToANonAsciiCurrentDirectory) {
    for (const char* directory : {"デバッグ 作業", "отладка δοκιμή 😀"}) {
        make_directory(directory);
        RunOptions options;
        options.cwd = directory;
        round_trip(*this, {directory, ".", "データ.bin", "ゲーム.rom", "出力.bin"}, true, options);
    }
}

// A chain of directories that makes every path in it longer than 260
// characters (the classic Windows limit), given relative and absolute.
TEST_F(NamesRun, RoundTripThroughAPathLongerThan260Characters) {
    const auto characters = [](const std::string& utf8) {
        return std::count_if(utf8.begin(), utf8.end(),
                             [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    };
    std::string chain = "長いパス";
    for (int level = 0; characters(chain) < 300; ++level) chain += "/long path 長い " + std::to_string(level);
    round_trip(*this, {"relative", chain, "データ.bin", "ゲーム 😀.rom", "出力.bin"}, false);
    round_trip(*this, {"absolute", path(chain).string(), "data 2.bin", "image 2.rom", "out 2.bin"}, false);
}

// The usage line shows the name the program was started as, byte for byte in
// UTF-8 when standard output is a file.
TEST_F(NamesRun, UsageLineShowsANonAsciiProgramName) {
    for (const Tool tool : {Tool::repacker, Tool::unpacker}) {
        const fs::path original = tool_path(tool);
        const std::string renamed = (tool == Tool::repacker ? "リパッカー 😀 ω" : "언패커 📦 распаковщик") +
                                    original.extension().string();
        std::filesystem::copy_file(original, path(renamed));
        EXPECT_TRUE(printed(run_file(path(renamed), {}), banner(tool) + usage(tool, renamed), 1)) << renamed;
    }
}

// Elsewhere than on Windows names are bytes: UTF-8 or not, they pass as given.
TEST_F(NamesRun, NamesThatAreNotValidUtf8WorkAsBytes) {
    if (under_runner()) GTEST_SKIP() << "Windows names are UTF-16: a name that is not valid UTF-8 has no Windows form";
    round_trip(*this, {"invalid UTF-8", "r\xE9pertoire \xFF", "donn\xE9" "es \xC0\xAF.bin", "image \x80\xFE.rom",
                       "sortie \xED\xA0\x80.bin"},
               true);
}

}  // namespace
