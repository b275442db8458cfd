#pragma once
// Texts by key in the chosen language. LocalizationService is the scene
// singleton that knows the language, loads its table (the text resource
// "Localization/<Language>", a comma-separated grid: key, text) and tells its
// listeners when the language changes; the choice is saved under "Language".
// UILocalization shows the text of its key on its object's UI text or text
// mesh and follows every change:
//
//   LocalizationService* texts = LocalizationService::get_Instance();
//   corvid::String* title = texts->GetTextByKey(corvid::NewString("menu_start"));
//   texts->set_Localization(corvid::NewString("French"));   // table, preference, listeners
//
// A language is one of the system-language names ("English", "French" ...);
// any other name, or one without a table, falls back to English (logged), so
// no outside text becomes a resource path. An empty key gives "<empty key>", a
// missing one "<missing: key>"; both show red. Main thread.
#include "Scripts/Engine/Singletons/MonoSingleton.h"
#include "corvid/Toolkit/Collections.h"
#include "corvid/Toolkit/Delegate.h"

#include <cstdint>

class LocalizationService : public MonoSingleton<LocalizationService>
{
public:
    // A parameterless listener of language changes.
    class Callback : public corvid::MulticastDelegate
    {
    };
    typedef corvid::Dictionary<corvid::String*, corvid::String*> Texts;

    static constexpr const char* kDefaultLanguage = "English";
    static constexpr const char* kLanguageKey = "Language";
    static constexpr const char* kEmptyKeyText = "<empty key>";
    static constexpr const char* kMissingKeyFormat = "<missing: {0}>";
    static constexpr const char* kLineBreakMarker = "<br>";
    // The system-language names by value (0 to 42).
    static const char* const kLanguageNames[43];

    static corvid::String* localizationFolder;
    static corvid::String* localization;

    corvid::List<Callback*>* onChangeLocalization = nullptr;
    Texts* texts = nullptr;

    void Construct();
    void Awake() { Initialize(); }
    void Initialize();
    static corvid::String* get_LocalizationFilePath();
    static corvid::String* get_Localization()
    {
        StaticConstructor();
        return localization;
    }
    void set_Localization(corvid::String* language);
    static corvid::String* GetLocalization();
    static void SetLocalization(corvid::String* language);
    Texts* LoadLocalizeFileHelper();
    static Texts* ParseLocalizeFile(corvid::ArrayOf<corvid::ArrayOf<corvid::String*>*>* grid);
    void LoadDefault();
    corvid::String* GetTextByKey(corvid::String* key) { return GetTextByKeyWithLocalize(key, get_Localization()); }
    corvid::String* GetTextByKeyWithLocalize(corvid::String* key, corvid::String* language);
    corvid::ArrayOf<corvid::String*>* GetLocalizations();
    static corvid::ArrayOf<corvid::String*>* GetLocalizationKeys();

    // The missing-key text of a key.
    static corvid::String* MissingKeyText(corvid::String* key);
    // True for a system-language name.
    static bool IsLanguageName(const corvid::String* language);
    // The class initialiser, run on first use: the folder and the default language.
    static void StaticConstructor();
    static void ResetForNewProcess();
};

class UILocalization : public OrreryEngine::MonoBehaviour
{
public:
    corvid::String* key = nullptr;
    OrreryEngine::Component* uiText = nullptr;
    OrreryEngine::Component* textMesh = nullptr;

    void Start() { Initialize(); }
    void Initialize();
    void Localize();
    void OnChangeLocalization() { Localize(); }
    void SetTextValue(corvid::String* text);
    static corvid::String* ParceText(corvid::String* text);
    bool IsHasOutputHelper();
    void OnDestroy();
    corvid::String* get_Key() { return key; }
    void set_Key(corvid::String* value);
    // The UI text and text mesh of this object (null while the UI classes are absent).
    void TakeComponents();
};

class LocolizeTest : public OrreryEngine::MonoBehaviour
{
public:
    static constexpr const char* kRussian = "Russian";
    static constexpr const char* kFrench = "French";
    static constexpr const char* kTestKeys[3] = {"test_english", "test_russian", "test_french"};

    OrreryEngine::Component* uiText = nullptr;

    void Start();
    void English() { Switch(LocalizationService::kDefaultLanguage, 0); }
    void Russian() { Switch(kRussian, 1); }
    void French() { Switch(kFrench, 2); }
    void Switch(const char* language, int32_t test);
};

void RegisterLocalizationScripts(corvid::Image* image);

// Sets the text (and, when `red`, the colour) of a UI text or text mesh through
// its "set_text" and "set_color"; nothing for null.
void ShowOnTextComponent(corvid::Object* component, corvid::String* text, bool red);
