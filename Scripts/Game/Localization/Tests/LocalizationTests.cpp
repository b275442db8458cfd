// Texts by key: the start-up language, the fallback to English (also for names
// that are not languages, so no outside text becomes a resource path), the
// table rules, the marker texts, the listeners, and the authored languages.
#include "Runtime/Utilities/BuildPath.h"
#include "Scripts/Game/Localization/LocalizationService.h"
#include "Scripts/Game/Data/CSVReader.h"
#include "Scripts/Game/Data/Tests/GameDataTestSupport.h"
#include "corvid/ClassLibrary.h"

#include <fstream>
#include <set>
#include <sstream>
#include <string>

ORRERY_DECLARE_BUILD_PATH(ORRERY_GAME_CONTENT_DIR);

using game_data_tests::LoggedContaining;
using game_data_tests::New;
using game_data_tests::Prefs;
using game_data_tests::TextStandIn;
using game_data_tests::U;

namespace
{
// What the replaced engine call reports. A test that needs another system language sets this
// before Awake.
int32_t g_SystemLanguage = 10;

int32_t SystemLanguage()
{
    return g_SystemLanguage;
}

corvid::String* LocText(const char* text)
{
    return corvid::NewString(text);
}

std::string LanguageSource(const std::string& language)
{
    // Binary mode keeps the bytes as authored, line ends included. A file that cannot be opened
    // yields an empty string, which EveryAuthoredLanguageHasEveryKey asserts against.
    std::ifstream file(std::string(ORRERY_GAME_CONTENT_DIR) + "/Localization/" + language + ".csv", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
} // namespace

class LocalizationTest : public GameDataFixture
{
protected:
    void SetUp() override
    {
        GameDataFixture::SetUp();
        // Routes the engine's language query to SystemLanguage above, so the result does not
        // depend on the machine that runs the tests.
        corvid_add_internal_call("OrreryEngine.Application::get_systemLanguage()",
                                 reinterpret_cast<const void*>(&SystemLanguage));
        // Globals and class statics outlive a test, so both are put back here before the new
        // service is built.
        g_SystemLanguage = 10;
        LocalizationService::ResetForNewProcess();
        Resource("Localization/English") = "key,text\ngreet,Hello\nmenu,Menu\n";
        Resource("Localization/French") = "key,text\ngreet,Bonjour\nmenu,Menu\nonly_french,Oui\n";
        m_Service = New<LocalizationService>();
        m_Service->Construct();
        // Makes this instance the singleton, so code that goes through the singleton reaches the
        // service the test holds.
        LocalizationService::s_SingletonInstance = m_Service;
    }
    void TearDown() override
    {
        LocalizationService::ResetForNewProcess();
        GameDataFixture::TearDown();
    }

    // A UI text stand-in showing `key`, registered as the service's listener.
    UILocalization* Shown(const char* key, TextStandIn*& text)
    {
        // The component's Start is not run here: the text target and the key are set by hand, and
        // Localize is called directly for the first display.
        UILocalization* shown = New<UILocalization>();
        text = New<TextStandIn>();
        shown->uiText = reinterpret_cast<OrreryEngine::Component*>(text);
        shown->key = LocText(key);
        // The delegate needs the registered method as well as the object, so it is looked up by
        // name with zero parameters.
        CorvidMethod* method = corvid_class_get_method_from_name(
            const_cast<corvid::Class*>(corvid::ClassOf<UILocalization>::Get()), "OnChangeLocalization", 0);
        // The listener list is null in a bare service, so the service must be set up before Shown
        // is called.
        m_Service->onChangeLocalization->Add(corvid::Delegate::Create<LocalizationService::Callback>(
            shown, reinterpret_cast<const corvid::Method*>(method)));
        shown->Localize();
        return shown;
    }

    LocalizationService* m_Service = nullptr;
};

TEST_F(LocalizationTest, FirstStartOnALanguageWithoutATableUsesEnglish)
{
    g_SystemLanguage = 6; // Chinese: no table
    m_Service->Awake();
    EXPECT_EQ(U(LocalizationService::get_Localization()), "English");
    EXPECT_EQ(std::get<std::string>(Prefs().at("Language")), "English");
    EXPECT_EQ(U(m_Service->GetTextByKey(LocText("greet"))), "Hello");
    EXPECT_EQ(U(LocalizationService::GetLocalization()), "English") << "the next start reads the saved name";

    // A saved language wins over the system's.
    Prefs()["Language"] = std::string("French");
    // The current language lives in a static, so without this reset the second Awake would not
    // stand for a new process reading the saved name.
    LocalizationService::ResetForNewProcess();
    m_Service->Awake();
    EXPECT_EQ(U(m_Service->GetTextByKey(LocText("greet"))), "Bonjour");
    EXPECT_EQ(U(LocalizationService::get_LocalizationFilePath()), "Localization/French");
}

// Fault mended: the language name was joined to the folder path unchecked.
TEST_F(LocalizationTest, ANameThatIsNoLanguageNeverBecomesAResourcePath)
{
    // Both tables sit exactly where an unchecked join of folder and name would look. If the check
    // were lost, the lookup would give "leaked" or "lower case" instead of "Hello".
    Resource("Localization/../Secret") = "key,text\ngreet,leaked\n";
    Resource("Localization/english") = "key,text\ngreet,lower case\n";
    for (const char* name : {"../Secret", "english", "", "French/../../Secret", "Klingon"})
    {
        // Cleared in each round, so the message expected below must come from this name and not
        // from an earlier one.
        game_data_tests::Logged().clear();
        m_Service->set_Localization(LocText(name));
        EXPECT_EQ(U(LocalizationService::get_Localization()), "English") << name;
        EXPECT_EQ(U(m_Service->GetTextByKey(LocText("greet"))), "Hello") << name;
        EXPECT_EQ(std::get<std::string>(Prefs().at("Language")), "English") << name;
        EXPECT_TRUE(LoggedContaining("is not a language name")) << name;
    }
    // A damaged saved value falls back the same way at start-up.
    Prefs()["Language"] = std::string("../Secret");
    m_Service->Awake();
    EXPECT_EQ(U(m_Service->GetTextByKey(LocText("greet"))), "Hello");
    // The two keys are greet and menu; the heading row does not count as a key.
    EXPECT_EQ(LocalizationService::GetLocalizationKeys()->Length(), 2u);
    // Writes the static directly, past the check in set_Localization, to reach the check
    // GetLocalizationKeys makes itself.
    LocalizationService::localization = LocText("../Secret");
    EXPECT_EQ(LocalizationService::GetLocalizationKeys(), nullptr) << "no keys for a name that is not a language";
}

TEST_F(LocalizationTest, TableRowsKeysAndDuplicates)
{
    // Row 5 and row 9 share a key; row 2's text is empty and row 3 gives it one;
    // a second text column loses to the first.
    const char* text = "key,text,alt\n"
                       "a,A1,\n"
                       "b,,\n"
                       "b,B,\n"
                       "c,C,C2\n"
                       "d,D5,\n"
                       ",orphan,\n"
                       "e,E,\n"
                       "f,F,\n"
                       "d,D9,\n";
    // Nine data rows become six entries: the second b fills the empty first one, the second d is
    // refused, and the row without a key is dropped. That leaves a, b, c, d, e and f.
    auto* table = LocalizationService::ParseLocalizeFile(CSVReaderForLocalization::SplitCsvGrid(LocText(text)));
    EXPECT_EQ(U(table->Get(LocText("d"))), "D5");
    EXPECT_EQ(U(table->Get(LocText("b"))), "B");
    EXPECT_EQ(U(table->Get(LocText("c"))), "C");
    EXPECT_EQ(table->Count(), 6);
    // Only lines that begin with the error text are counted, hence the comparison of the find
    // position with 0.
    int errors = 0;
    for (const std::string& line : game_data_tests::Logged())
        errors += line.find("error: Localization: key") == 0;
    EXPECT_EQ(errors, 2) << "d twice, and c's second column";
    EXPECT_TRUE(LoggedContaining("error: Localization: key \"d\" is given twice"));
    EXPECT_FALSE(LoggedContaining("key \"b\""));
}

TEST_F(LocalizationTest, LookupsMarkersAndListeners)
{
    // Awake loads English, the starting point for the lookups and for both listeners.
    m_Service->Awake();
    EXPECT_EQ(U(m_Service->GetTextByKeyWithLocalize(LocText("greet"), LocText(""))), "<empty key>");
    EXPECT_EQ(U(m_Service->GetTextByKeyWithLocalize(LocText(""), LocText("English"))), "<empty key>");
    EXPECT_EQ(U(m_Service->GetTextByKey(LocText("nope"))), "<missing: nope>");
    EXPECT_EQ(U(UILocalization::ParceText(LocText("one<br>two<br>three"))), "one\ntwo\nthree");
    EXPECT_EQ(U(UILocalization::ParceText(nullptr)), "");

    TextStandIn* greetText = nullptr;
    TextStandIn* frenchText = nullptr;
    UILocalization* greet = Shown("greet", greetText);
    Shown("only_french", frenchText);
    EXPECT_EQ(U(greetText->text), "Hello");
    EXPECT_EQ(U(frenchText->text), "<missing: only_french>");
    EXPECT_EQ(frenchText->color.g, 0.0f) << "a missing key shows red";
    EXPECT_EQ(greetText->color.g, 1.0f);

    m_Service->set_Localization(LocText("French"));
    EXPECT_EQ(U(greetText->text), "Bonjour") << "every listener re-shows its text";
    EXPECT_EQ(U(frenchText->text), "Oui");
    EXPECT_EQ(frenchText->color.g, 0.0f) << "the red stays on a valid text";
    EXPECT_EQ(std::get<std::string>(Prefs().at("Language")), "French");
    // Three is the number of rows in the French table (greet, menu, only_french), not the number
    // of languages.
    EXPECT_EQ(m_Service->GetLocalizations()->Length(), 3u);

    // Unregistered: no more updates.
    greet->OnDestroy();
    // One of the two listeners is left. The switch to English below therefore leaves the first
    // text at "Bonjour", while the second turns back into the missing-key text.
    EXPECT_EQ(m_Service->onChangeLocalization->Count(), 1);
    m_Service->set_Localization(LocText("English"));
    EXPECT_EQ(U(greetText->text), "Bonjour");
    EXPECT_EQ(U(frenchText->text), "<missing: only_french>");
}

TEST_F(LocalizationTest, WithoutTheDefaultTableLookupsAnswerTheMissingKeyText)
{
    // Removes the tables SetUp planted, so the chosen language and the English fallback both fail
    // and texts stays null. Lookups have to cope with that null.
    game_data_tests::Resources().clear();
    g_SystemLanguage = 14; // French, also missing now
    m_Service->Awake();
    EXPECT_EQ(m_Service->texts, nullptr);
    EXPECT_EQ(U(m_Service->GetTextByKey(LocText("greet"))), "<missing: greet>");
    EXPECT_TRUE(LoggedContaining("error: Localization: the English table is missing"));
    EXPECT_EQ(m_Service->GetLocalizations()->Length(), 0u);
}

TEST_F(LocalizationTest, TheTestScriptSwitchesTheLanguage)
{
    // Replaces the small planted tables with the authored ones, which hold the test_ keys that
    // LocolizeTest shows.
    for (const char* language : {"English", "Russian", "French"})
        Resource(("Localization/" + std::string(language)).c_str()) = LanguageSource(language);
    m_Service->Awake();
    LocolizeTest* test = New<LocolizeTest>();
    TextStandIn* text = New<TextStandIn>();
    test->uiText = reinterpret_cast<OrreryEngine::Component*>(text);
    // Switches to Russian and shows kTestKeys[1], "test_russian"; the other two buttons work the
    // same way with indexes 2 and 0.
    test->Russian();
    EXPECT_EQ(U(LocalizationService::get_Localization()), "Russian");
    EXPECT_EQ(U(text->text), "Test: Русский");
    test->French();
    EXPECT_EQ(U(text->text), "Test: Français");
    test->English();
    EXPECT_EQ(U(text->text), "Test: English");
    EXPECT_EQ(std::get<std::string>(Prefs().at("Language")), "English");
}

TEST_F(LocalizationTest, EveryAuthoredLanguageHasEveryKey)
{
    std::set<std::string> englishKeys;
    for (const char* language : {"English", "Russian", "French"})
    {
        const std::string text = LanguageSource(language);
        ASSERT_FALSE(text.empty()) << language;
        auto* table =
            LocalizationService::ParseLocalizeFile(CSVReaderForLocalization::SplitCsvGrid(LocText(text.c_str())));
        std::set<std::string> keys;
        for (auto entry : *table)
            keys.insert(U(entry.key));
        // The first pass, English, supplies the reference set; the later languages are compared
        // with it, so an extra key fails as well as a lacking one.
        if (englishKeys.empty())
            englishKeys = keys;
        EXPECT_EQ(keys, englishKeys) << language;
        EXPECT_EQ(UILocalization::ParceText(table->Get(LocText("tutorial_intro")))->length > 0, true);
    }
    // Guards against tables that agree only because they hold next to nothing.
    EXPECT_GE(englishKeys.size(), 10u);
    // Parsing logs an error for a key given twice, which a set of keys would hide. The search is
    // anchored at position 0, so only lines starting with "error: " count.
    for (const std::string& line : game_data_tests::Logged())
        EXPECT_EQ(line.rfind("error: ", 0), std::string::npos) << line;
}
