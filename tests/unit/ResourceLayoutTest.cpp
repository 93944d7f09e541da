// The stub's dialog templates, icon and manifest, read back from the built
// stub and compared with the layouts the dialogs are drawn from.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

namespace {

// One control of an extended dialog template, with its fields in stored order. The expected tables
// below are built from the same struct, with exStyle first.
struct Item {
    DWORD exStyle, style;
    short x, y, cx, cy;
    int id;
    std::wstring cls;  // "#130" for ordinal classes
    std::wstring title;
};

// Header fields of an extended dialog template plus its controls in template order. The help id
// and menu are read but not kept.
struct Dialog {
    DWORD exStyle, style;
    short x, y, cx, cy;
    std::wstring cls, title, font;
    WORD pointSize;
    std::vector<Item> items;
};

// Walks a resource block word by word, advancing past each value it returns. Callers must read
// fields in the exact order the template stores them.
class Reader {
public:
    explicit Reader(const BYTE* data) : at_(data) {}
    WORD word() {
        WORD value;
        // memcpy reads the two bytes without requiring word alignment of the pointer.
        memcpy(&value, at_, 2);
        at_ += 2;
        return value;
    }
    DWORD dword() { return word() | (static_cast<DWORD>(word()) << 16); }
    short shortValue() { return static_cast<short>(word()); }
    std::wstring text() {
        std::wstring out;
        while (WORD c = word()) out += static_cast<wchar_t>(c);
        return out;
    }
    // A field is either empty (one zero word), an ordinal (0xFFFF followed by the number, returned
    // as, for example, #130), or a string whose first character has already been read here.
    std::wstring textOrOrdinal() {
        WORD first = word();
        if (first == 0) return L"";
        if (first == 0xFFFF) return L"#" + std::to_wstring(word());
        std::wstring out(1, static_cast<wchar_t>(first));
        return out + text();
    }
    // Control records start on 4-byte boundaries counted from the start of the template, so
    // padding is measured against base.
    void alignDword(const BYTE* base) {
        while ((at_ - base) % 4) ++at_;
    }
    void skip(size_t n) { at_ += n; }

private:
    const BYTE* at_;
};

class StubResources : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The built stub is loaded once per suite as a data file, so its resources can be read
        // without running it. A failed load leaves module null, and each test then stops at its
        // first assertion.
        module = LoadLibraryExA(QUARN_STUB_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    static void TearDownTestSuite() {
        if (module) FreeLibrary(module);
    }

    static Dialog dialog(int id) {
        // Type 5 is RT_DIALOG.
        HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));
        EXPECT_NE(found, nullptr);
        const BYTE* base = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
        Reader r(base);
        Dialog d{};
        EXPECT_EQ(r.word(), 1);       // version
        EXPECT_EQ(r.word(), 0xFFFF);  // extended template
        r.dword();                    // help id
        d.exStyle = r.dword();
        d.style = r.dword();
        // The control count comes before the geometry and decides how many control records follow
        // the font.
        const WORD count = r.word();
        d.x = r.shortValue();
        d.y = r.shortValue();
        d.cx = r.shortValue();
        d.cy = r.shortValue();
        r.textOrOrdinal();  // menu
        d.cls = r.textOrOrdinal();
        d.title = r.text();
        // These font fields are present because both dialogs use DS_SETFONT: point size, weight,
        // an italic and charset pair, then the face name.
        d.pointSize = r.word();
        r.word();  // weight
        r.word();  // italic, charset
        d.font = r.text();
        for (WORD i = 0; i < count; ++i) {
            r.alignDword(base);
            Item item{};
            r.dword();  // help id
            item.exStyle = r.dword();
            item.style = r.dword();
            item.x = r.shortValue();
            item.y = r.shortValue();
            item.cx = r.shortValue();
            item.cy = r.shortValue();
            item.id = static_cast<int>(r.dword());
            item.cls = r.textOrOrdinal();
            item.title = r.textOrOrdinal();
            // A word gives the length of the creation data that follows, which is skipped unread.
            r.skip(r.word());
            d.items.push_back(item);
        }
        return d;
    }

    static HMODULE module;
};
HMODULE StubResources::module = nullptr;

// Most controls are visible children; the one written with WS_CHILD alone starts hidden.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
const wchar_t* const kButton = L"BUTTON";
const wchar_t* const kStatic = L"STATIC";

// Class names compare without regard to case, and the predefined classes
// may be written as ordinals.
std::wstring normalClass(std::wstring name) {
    if (name == L"#128") return kButton;
    if (name == L"#130") return kStatic;
    for (wchar_t& c : name) c = static_cast<wchar_t>(towupper(c));
    return name;
}

// Controls are compared in template order, so reordering them in the resource fails even when
// every control is present. Titles are checked only for the icon control (id -1), whose title must
// name the icon resource.
void expectItems(const Dialog& d, const std::vector<Item>& expected) {
    ASSERT_EQ(d.items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Item& got = d.items[i];
        const Item& want = expected[i];
        SCOPED_TRACE("control " + std::to_string(want.id));
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(normalClass(got.cls), normalClass(want.cls));
        EXPECT_EQ(got.style, want.style);
        EXPECT_EQ(got.exStyle, want.exStyle);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
        if (want.id == -1) EXPECT_EQ(got.title, L"MAINICO");
    }
}

// Dialog 103 holds a text line, a progress bar, a hidden second text, a button with id 2 and the
// icon, and it uses its own window class.
TEST_F(StubResources, ProgressDialogTemplate) {
    ASSERT_NE(module, nullptr) << "cannot load " << QUARN_STUB_PATH;
    Dialog d = dialog(103);
    EXPECT_EQ(d.style, static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME |
                                         DS_SETFONT | DS_FIXEDSYS | DS_3DLOOK));
    EXPECT_EQ(d.exStyle, static_cast<DWORD>(WS_EX_APPWINDOW));
    EXPECT_EQ(d.x, 22);
    EXPECT_EQ(d.y, 17);
    EXPECT_EQ(d.cx, 233);
    EXPECT_EQ(d.cy, 74);
    EXPECT_EQ(d.cls, L"MYDLGCLASS");
    EXPECT_EQ(d.title, L"");
    EXPECT_EQ(d.font, L"MS Shell Dlg");
    EXPECT_EQ(d.pointSize, 8);
    expectItems(d, {
        {0, kChild | SS_LEFT | SS_NOPREFIX, 46, 6, 176, 29, 1003, kStatic, L""},
        {0, kChild | WS_BORDER, 6, 56, 162, 10, 1001, L"msctls_progress32", L""},
        {0, WS_CHILD | SS_LEFT | SS_NOPREFIX, 6, 45, 154, 8, 1002, kStatic, L""},
        {0, kChild | BS_PUSHBUTTON | WS_GROUP | WS_TABSTOP, 173, 54, 50, 14, 2, kButton, L""},
        {0, kChild | SS_ICON, 13, 10, 0, 0, -1, kStatic, L""},
    });
}

// Dialog 104 has three buttons, the first being the default and the last using id 2, plus a text
// area and the icon. It has no window class and sits at 0,0.
TEST_F(StubResources, ChoiceDialogTemplate) {
    ASSERT_NE(module, nullptr);
    Dialog d = dialog(104);
    EXPECT_EQ(d.style, static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT |
                                         DS_FIXEDSYS));
    EXPECT_EQ(d.exStyle, 0u);
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.cx, 233);
    EXPECT_EQ(d.cy, 74);
    EXPECT_EQ(d.cls, L"");
    EXPECT_EQ(d.title, L"");
    EXPECT_EQ(d.font, L"MS Shell Dlg");
    expectItems(d, {
        {0, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 61, 54, 50, 14, 1004, kButton, L""},
        {0, kChild | BS_PUSHBUTTON | WS_TABSTOP, 117, 54, 50, 14, 1005, kButton, L""},
        {0, kChild | BS_PUSHBUTTON | WS_TABSTOP, 173, 54, 50, 14, 2, kButton, L""},
        {0, kChild | SS_LEFT | WS_GROUP, 46, 6, 176, 40, 1003, kStatic, L""},
        {0, kChild | SS_ICON, 13, 10, 0, 0, -1, kStatic, L""},
    });
}

TEST_F(StubResources, IconAndManifest) {
    ASSERT_NE(module, nullptr);
    // Type 14 is RT_GROUP_ICON; type 24 with id 1 is the application manifest, searched as plain
    // text below.
    EXPECT_NE(FindResourceA(module, "MAINICO", MAKEINTRESOURCEA(14)), nullptr);  // RT_GROUP_ICON
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    ASSERT_NE(found, nullptr);
    const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
    std::string manifest(data, SizeofResource(module, found));
#ifdef _WIN64
    const char* processor = "amd64";
#else
    const char* processor = "X86";
#endif
    // The identity's architecture must match the build, amd64 for 64-bit and X86 otherwise, quoted
    // exactly as written.
    EXPECT_NE(manifest.find(std::string("name=\"river\" version=\"1.0.0.0\" processorArchitecture=\"") + processor +
                            "\""),
              std::string::npos);
    // The manifest must depend on version 6 of the common controls.
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
              std::string::npos);
}

}  // namespace
