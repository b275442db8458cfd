/*
 * Holds the text table of the current language and keeps the texts on screen in step with it. A
 * language change goes through set_Localization, which loads the table, saves the choice and then
 * calls the registered listeners; a language without a table is replaced by the default through
 * the same setter. Each UILocalization registers a callback in Initialize, fetches its text by key
 * whenever it is called, and removes the callback in OnDestroy. The language name and folder are
 * static, while the table and the listeners belong to the service object.
 */
#include "Scripts/Game/Localization/LocalizationService.h"

#include "Platform/ManagedRuntime/ClassLibrary/Numbers.h"
#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Services/Services.h"
#include "Scripts/Game/Common/GameScriptSupport.h"
#include "Scripts/Game/Data/CSVReader.h"
#include "corvid/ClassBuilder.h"

#include <string>

// The order matters, because GetLocalization uses the engine's system language number as the
// index: 10 gives "English" and 30 "Russian". The last entry stands for numbers outside the table.
// The same list decides which names may become part of a resource path, and "Unknown" passes that
// check too.
const char* const LocalizationService::kLanguageNames[43] = {
    "Afrikaans",  "Arabic",   "Basque",  "Belarusian",    "Bulgarian",  "Catalan",           "Chinese",
    "Czech",      "Danish",   "Dutch",   "English",       "Estonian",   "Faroese",           "Finnish",
    "French",     "German",   "Greek",   "Hebrew",        "Hungarian",  "Icelandic",         "Indonesian",
    "Italian",    "Japanese", "Korean",  "Latvian",       "Lithuanian", "Norwegian",         "Polish",
    "Portuguese", "Romanian", "Russian", "SerboCroatian", "Slovak",     "Slovenian",         "Spanish",
    "Swedish",    "Thai",     "Turkish", "Ukrainian",     "Vietnamese", "ChineseSimplified", "ChineseTraditional",
    "Unknown"};

// Null means that the statics have not been set up; StaticConstructor tests this field.
corvid::String* LocalizationService::localizationFolder = nullptr;
corvid::String* LocalizationService::localization = nullptr;

namespace
{
const char* const kFolder = "Localization/";

// Compares contents, not pointers. Two nulls are the same, but null and an empty string are not.
bool SameText(const corvid::String* a, const corvid::String* b)
{
    return (!a && !b) || (a && b && game_scripts::Utf8(a) == game_scripts::Utf8(b));
}

bool IsEmpty(const corvid::String* text)
{
    return !text || text->length == 0;
}

corvid::String* Default()
{
    return game_scripts::Text(LocalizationService::kDefaultLanguage);
}

// Finds the component class by name at run time. The result is null if there is no such type, so
// callers must accept a missing component.
OrreryEngine::Component* ComponentOf(OrreryEngine::Component* self, const char* assembly, const char* nameSpace,
                                     const char* name)
{
    corvid::ReflectionType* type = game_scripts::TypeOfClass(game_scripts::FindClass(assembly, nameSpace, name));
    return type ? self->GetComponent(type) : nullptr;
}

// The singleton; null once it was destroyed (NullReferenceException then).
LocalizationService* Service()
{
    LocalizationService* service = LocalizationService::get_Instance();
    if (!service)
        corvid::RaiseException("System", "NullReferenceException", "Localization: the service is gone");
    return service;
}

// Compares the target and the method name, because the delegate to be removed is not kept by its
// owner and cannot be found by pointer.
bool SameCallback(LocalizationService::Callback* callback, corvid::Object* target, const char* method)
{
    return callback && callback->m_Target == target && callback->m_Method &&
           std::string(corvid_method_get_name(
               reinterpret_cast<CorvidMethod*>(const_cast<corvid::Method*>(callback->m_Method)))) == method;
}
} // namespace

// A null component is ignored, so callers can pass both of their possible outputs without checking
// which one exists.
void ShowOnTextComponent(corvid::Object* component, corvid::String* text, bool red)
{
    if (!component)
        return;
    game_scripts::CallSetter(component, "set_text", text);
    if (red)
    {
        OrreryEngine::Color colour{1.0f, 0.0f, 0.0f, 1.0f};
        // The colour is a value type and is passed by its address, while the string above is
        // passed as the object pointer itself.
        game_scripts::CallSetter(component, "set_color", &colour);
    }
}

void LocalizationService::StaticConstructor()
{
    // Makes repeated calls harmless: a later call must not put the default back over a language
    // already chosen.
    if (localizationFolder)
        return;
    localizationFolder = game_scripts::Text(kFolder);
    localization = Default();
}

void LocalizationService::Construct()
{
    StaticConstructor();
    // Must exist before the first set_Localization, which counts the listeners without a null
    // check.
    onChangeLocalization = corvid::List<Callback*>::New();
}

void LocalizationService::Initialize()
{
    // Going through the setter also saves the language, so on a first start the system language,
    // or the default in its place, becomes the stored choice.
    set_Localization(GetLocalization());
    texts = LoadLocalizeFileHelper();
}

// Joins the folder and the language name, as in "Localization/French" for French.
corvid::String* LocalizationService::get_LocalizationFilePath()
{
    StaticConstructor();
    return game_scripts::Text((game_scripts::Utf8(localizationFolder) + game_scripts::Utf8(localization)).c_str());
}

bool LocalizationService::IsLanguageName(const corvid::String* language)
{
    for (const char* name : kLanguageNames)
        if (game_scripts::Equals(language, name))
            return true;
    return false;
}

void LocalizationService::set_Localization(corvid::String* language)
{
    StaticConstructor();
    // Set before loading, because the loader takes the path and its fallback decision from this
    // field.
    localization = language;
    texts = LoadLocalizeFileHelper();
    // Suppose Thai is asked for and has no table. The loader calls LoadDefault, which enters this
    // setter again, changes the field to the default, saves it and calls the listeners. Back here
    // the field no longer says Thai, so saving and announcing must not happen a second time.
    if (!SameText(localization, language))
        return; // fell back to the default, which was saved and announced
    // Saved only after loading, so a language that fell back is not stored.
    SetLocalization(language);
    // A listener that removes itself while called must not skip the next one.
    corvid::List<Callback*>* listeners = corvid::List<Callback*>::New(onChangeLocalization->Count());
    // In the live list, a first listener removing itself would move the second to index 0 while
    // the loop went on to 1. With the copy, a listener removed by another one during the round is
    // still called once.
    for (int32_t i = 0; i < onChangeLocalization->Count(); ++i)
        listeners->Add(onChangeLocalization->Get(i));
    for (int32_t i = 0; i < listeners->Count(); ++i)
        if (Callback* callback = listeners->Get(i))
            callback->Invoke(nullptr);
}

corvid::String* LocalizationService::GetLocalization()
{
    corvid::String* key = game_scripts::Text(kLanguageKey);
    // A saved choice wins over the system language.
    if (OrreryEngine::PlayerPrefs::HasKey(key))
        return OrreryEngine::PlayerPrefs::GetString(key);
    const int32_t system = OrreryEngine::Application::get_systemLanguage();
    // A number outside 0 to 42 gives the last name, "Unknown".
    return game_scripts::Text(system >= 0 && system < 43 ? kLanguageNames[system] : kLanguageNames[42]);
}

// Writes the preference only; the table and the listeners are left to set_Localization.
void LocalizationService::SetLocalization(corvid::String* language)
{
    OrreryEngine::PlayerPrefs::SetString(game_scripts::Text(kLanguageKey), language);
}

// Returns the table to be stored in texts. When no table can be loaded it may change the current
// language through LoadDefault, so a caller has to look at localization again afterwards.
LocalizationService::Texts* LocalizationService::LoadLocalizeFileHelper()
{
    corvid::String* text = nullptr;
    // Only a language name becomes part of a resource path.
    if (IsLanguageName(localization))
        text = game_scripts::LoadText(get_LocalizationFilePath());
    else
        game_scripts::LogError("Localization: \"%s\" is not a language name", game_scripts::Utf8(localization).c_str());
    if (!text)
    {
        // This test ends the recursion: when the default itself has no table, LoadDefault is not
        // called again.
        if (!game_scripts::Equals(localization, kDefaultLanguage))
        {
            game_scripts::Log("Localization: no table for \"%s\", using %s", game_scripts::Utf8(localization).c_str(),
                              kDefaultLanguage);
            LoadDefault();
        }
        else
            game_scripts::LogError("Localization: the %s table is missing", kDefaultLanguage);
        // After a fallback this is the default table, which the nested setter has already stored.
        // If the default is missing too, it is the table held before, or null at the first load.
        return texts;
    }
    return ParseLocalizeFile(CSVReaderForLocalization::SplitCsvGrid(text));
}

// The grid is indexed by column first: column 0 holds the keys, the later columns hold texts, and
// row 0 is the header. With "play" in column 0, row 1 and "Jouer" in column 1, row 1, the table
// maps "play" to "Jouer".
LocalizationService::Texts*
LocalizationService::ParseLocalizeFile(corvid::ArrayOf<corvid::ArrayOf<corvid::String*>*>* grid)
{
    Texts* table = Texts::New();
    // A missing or empty grid gives an empty table, not null, so callers can count and enumerate
    // the result.
    if (!grid || grid->Length() == 0 || !grid->Data()[0])
        return table;
    corvid::ArrayOf<corvid::String*>* keys = grid->Data()[0];
    for (uintptr_t row = 1; row < keys->Length(); ++row)
    {
        corvid::String* key = keys->Data()[row];
        for (uintptr_t column = 1; column < grid->Length(); ++column)
        {
            corvid::ArrayOf<corvid::String*>* cells = grid->Data()[column];
            // Columns may be shorter than the key column; a cell beyond the end counts as empty.
            corvid::String* cell = cells && row < cells->Length() ? cells->Data()[row] : nullptr;
            if (IsEmpty(key) || IsEmpty(cell))
                continue;
            // The first text wins. This catches a key repeated in a later row, and also a second
            // non-empty text column in the same row.
            if (table->ContainsKey(key))
            {
                game_scripts::LogError("Localization: key \"%s\" is given twice", game_scripts::Utf8(key).c_str());
                continue;
            }
            table->Add(key, cell);
        }
    }
    return table;
}

void LocalizationService::LoadDefault()
{
    // Uses the setter, so the default is also saved and announced to the listeners.
    set_Localization(Default());
}

// SetTextValue builds the same text again to recognise a missing key, so both must go through this
// method.
corvid::String* LocalizationService::MissingKeyText(corvid::String* key)
{
    return corvid::FormatComposite(game_scripts::Text(kMissingKeyFormat), {key});
}

// The language only has to be non-empty; the text comes from the table already loaded, whatever
// language is named. An empty argument and an unknown key give two different marker texts.
corvid::String* LocalizationService::GetTextByKeyWithLocalize(corvid::String* key, corvid::String* language)
{
    if (IsEmpty(key) || IsEmpty(language))
        return game_scripts::Text(kEmptyKeyText);
    corvid::String* text = nullptr;
    if (texts && texts->TryGetValue(key, text))
        return text;
    return MissingKeyText(key);
}

corvid::ArrayOf<corvid::String*>* LocalizationService::GetLocalizations()
{
    // Without a table the result is an empty array, where GetLocalizationKeys gives null.
    auto* keys = corvid::NewArray<corvid::String*>(uintptr_t(texts ? texts->Count() : 0));
    if (texts)
    {
        uintptr_t i = 0;
        for (auto entry : *texts)
            keys->Data()[i++] = entry.key;
    }
    return keys;
}

// Reads the current language's file afresh and leaves the service's own table alone. Null means
// that the name is not a language or that there is no file for it.
corvid::ArrayOf<corvid::String*>* LocalizationService::GetLocalizationKeys()
{
    StaticConstructor();
    if (!IsLanguageName(localization))
        return nullptr;
    corvid::String* text = game_scripts::LoadText(get_LocalizationFilePath());
    if (!text)
        return nullptr;
    Texts* table = ParseLocalizeFile(CSVReaderForLocalization::SplitCsvGrid(text));
    auto* keys = corvid::NewArray<corvid::String*>(uintptr_t(table->Count()));
    uintptr_t i = 0;
    for (auto entry : *table)
        keys->Data()[i++] = entry.key;
    return keys;
}

// Sets the statics without StaticConstructor's guard, so a language left from earlier use is
// dropped, and clears both the singleton pointer and its destroyed mark.
void LocalizationService::ResetForNewProcess()
{
    localizationFolder = game_scripts::Text(kFolder);
    localization = Default();
    s_SingletonInstance = nullptr;
    s_SingletonDestroyed = false;
}

void UILocalization::TakeComponents()
{
    uiText = ComponentOf(this, "OrreryEngine.UI.dll", "OrreryEngine.UI", "Text");
    textMesh = ComponentOf(this, "OrreryEngine.dll", "OrreryEngine", "TextMesh");
}

// Meant to run once per object: each call adds another callback, and OnDestroy removes just one.
void UILocalization::Initialize()
{
    LocalizationService* service = Service();
    // The name must match the one in the registration and the one that OnDestroy compares.
    CorvidMethod* method = corvid_class_get_method_from_name(
        const_cast<corvid::Class*>(corvid::ClassOf<UILocalization>::Get()), "OnChangeLocalization", 0);
    service->onChangeLocalization->Add(
        corvid::Delegate::Create<LocalizationService::Callback>(this, reinterpret_cast<const corvid::Method*>(method)));
    // Before Localize, which writes to these components.
    TakeComponents();
    Localize();
}

void UILocalization::Localize()
{
    LocalizationService* service = Service();
    SetTextValue(service->GetTextByKey(key));
}

corvid::String* UILocalization::ParceText(corvid::String* text)
{
    if (IsEmpty(text))
        return game_scripts::Text("");
    std::string shown = game_scripts::Utf8(text);
    const std::string marker = LocalizationService::kLineBreakMarker;
    // The search goes on one character later, just past the inserted line break, so replaced text
    // is not examined again.
    for (size_t at = shown.find(marker); at != std::string::npos; at = shown.find(marker, at + 1))
        shown.replace(at, marker.size(), "\n");
    return game_scripts::Text(shown.c_str());
}

void UILocalization::SetTextValue(corvid::String* text)
{
    corvid::String* shown = ParceText(text);
    // Tells a real text from the two marker texts, which are shown in red so that they stand out.
    const bool marker = game_scripts::Equals(shown, LocalizationService::kEmptyKeyText) ||
                        SameText(shown, LocalizationService::MissingKeyText(key));
    ShowOnTextComponent(uiText, shown, marker);
    ShowOnTextComponent(textMesh, shown, marker);
}

// Looks the components up again, so the answer reflects the object as it is now and the fields are
// refreshed as well.
bool UILocalization::IsHasOutputHelper()
{
    TakeComponents();
    return uiText || textMesh;
}

void UILocalization::OnDestroy()
{
    LocalizationService* service = LocalizationService::get_Instance();
    // The service may be destroyed first, and then there is no list to leave.
    if (!service)
        return;
    corvid::List<LocalizationService::Callback*>* listeners = service->onChangeLocalization;
    // Searches from the end and stops at the first match, so the removal does not disturb the
    // loop. Without it the service would go on calling a destroyed object.
    for (int32_t i = listeners->Count() - 1; i >= 0; --i)
        if (SameCallback(listeners->Get(i), this, "OnChangeLocalization"))
        {
            listeners->RemoveAt(i);
            break;
        }
}

void UILocalization::set_Key(corvid::String* value)
{
    key = value;
    // The new text appears at once, which needs a living service; Service raises otherwise.
    Localize();
}

void LocolizeTest::Start()
{
    uiText = ComponentOf(this, "OrreryEngine.UI.dll", "OrreryEngine.UI", "Text");
    ShowOnTextComponent(
        uiText, corvid::FormatComposite(game_scripts::Text("Language: {0}"), {LocalizationService::localization}),
        false);
}

// Changes the language for the whole service, so the choice is saved and all listeners are called.
// test must be a valid index into kTestKeys. The default passed below only satisfies the non-empty
// check; the text is in the language just loaded.
void LocolizeTest::Switch(const char* language, int32_t test)
{
    LocalizationService* service = Service();
    service->set_Localization(game_scripts::Text(language));
    corvid::String* text = service->GetTextByKeyWithLocalize(game_scripts::Text(kTestKeys[test]), Default());
    ShowOnTextComponent(uiText, corvid::FormatComposite(game_scripts::Text("Test: {0}"), {text}), false);
}

void RegisterLocalizationScripts(corvid::Image* image)
{
    using namespace corvid;
    typedef LocalizationService L;
    // The generic base comes first, because the class below names it as its parent.
    RegisterMonoSingletonBase<L>(image);
    // Kept because the Callback delegate is registered as nested in this class.
    const Class* service = CORVID_CLASS(image, L, "", "LocalizationService")
                               .Parent<MonoSingleton<L>>()
                               .Field("onChangeLocalization", &L::onChangeLocalization)
                               .Field("texts", &L::texts, kFieldPrivate)
                               .StaticField("localizationFolder", &L::localizationFolder, kFieldPrivate)
                               .StaticField("localization", &L::localization, kFieldPrivate)
                               .Method<&L::StaticConstructor>(".cctor")
                               .Method<&L::Construct>(".ctor", kMethodConstructor)
                               .Method<&L::Awake>("Awake")
                               .Method<&L::Initialize>("Initialize")
                               .Method<&L::get_LocalizationFilePath>("get_LocalizationFilePath")
                               .Method<&L::get_Localization>("get_Localization")
                               .Method<&L::set_Localization>("set_Localization")
                               .Method<&L::GetLocalization>("GetLocalization")
                               .Method<&L::SetLocalization>("SetLocalization")
                               .Method<&L::LoadLocalizeFileHelper>("LoadLocalizeFileHelper")
                               .Method<&L::ParseLocalizeFile>("ParseLocalizeFile")
                               .Method<&L::LoadDefault>("LoadDefault")
                               .Method<&L::GetTextByKey>("GetTextByKey")
                               .Method<&L::GetTextByKeyWithLocalize>("GetTextByKeyWithLocalize")
                               .Method<&L::GetLocalizations>("GetLocalizations")
                               .Method<&L::GetLocalizationKeys>("GetLocalizationKeys")
                               .Register();
    CORVID_CLASS(image, L::Callback, "", "Callback").Parent<MulticastDelegate>().Sealed().NestedIn(service).Register();
    typedef UILocalization U;
    CORVID_CLASS(image, U, "", "UILocalization")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("key", &U::key)
        .Field("uiText", &U::uiText, kFieldPrivate)
        .Field("textMesh", &U::textMesh, kFieldPrivate)
        .Method<&U::Start>("Start")
        .Method<&U::Initialize>("Initialize")
        .Method<&U::Localize>("Localize")
        .Method<&U::OnChangeLocalization>("OnChangeLocalization")
        .Method<&U::SetTextValue>("SetTextValue")
        .Method<&U::ParceText>("ParceText")
        .Method<&U::IsHasOutputHelper>("IsHasOutputHelper")
        .Method<&U::OnDestroy>("OnDestroy")
        .Method<&U::get_Key>("get_Key")
        .Method<&U::set_Key>("set_Key")
        .Register();
    typedef LocolizeTest T;
    CORVID_CLASS(image, T, "", "LocolizeTest")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("uiText", &T::uiText, kFieldPrivate)
        .Method<&T::Start>("Start")
        .Method<&T::English>("English")
        .Method<&T::Russian>("Russian")
        .Method<&T::French>("French")
        .Register();
}
