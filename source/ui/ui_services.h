// What the menu layer takes from the subsystems below it, in one place: textures by name from
// the current texture manager, sounds by name from the sound device with one-shot voices, the
// input manager's receivers, the Shift key, and the render device's 2D drawing state.
//
// A texture or sound reference remembers where it came from and gives itself back only while
// that manager or device is still the one in use (one that is gone took its textures and sounds
// with it). Without a texture manager a texture reference stays empty (quads are drawn
// untextured); without a sound device nothing is loaded or played.
//
// Main thread only.
#pragma once

#include <cstdint>

class CSoundBuffer;
class CSoundDevice;
class CSoundVoice;
class ExecuteObject;
class RenderDevice;
class TextureManager;
class Texture_class;

class UI_Texture_Ref {
  public:
    UI_Texture_Ref() = default;
    explicit UI_Texture_Ref(const char* name) { Get(name); }
    ~UI_Texture_Ref() { Release(); }
    UI_Texture_Ref(const UI_Texture_Ref&) = delete;
    UI_Texture_Ref& operator=(const UI_Texture_Ref&) = delete;
    // Releases the one held, then takes the named texture (flags 0).
    void Get(const char* name);
    void Release();
    Texture_class* Get() const { return texture; }

  private:
    Texture_class* texture = nullptr;
    TextureManager* manager = nullptr;
};

class UI_Sound_Ref {
  public:
    UI_Sound_Ref() = default;
    explicit UI_Sound_Ref(const char* name) { Get(name); }
    ~UI_Sound_Ref() { Release(); }
    UI_Sound_Ref(const UI_Sound_Ref&) = delete;
    UI_Sound_Ref& operator=(const UI_Sound_Ref&) = delete;
    void Get(const char* name);
    void Release();
    CSoundBuffer* Get() const { return sound; }
    // A voice that deletes itself when it ends (flag 0x80).
    void Play_Once() const;
    // A voice the caller keeps and destroys (UI_Stop_Voice); null without a sound.
    CSoundVoice* Play_Kept(uint32_t flags) const;

  private:
    CSoundBuffer* sound = nullptr;
    CSoundDevice* device = nullptr;
};

// Stops and destroys a voice made by Play_Kept (null is ignored); the pointer becomes null.
void UI_Stop_Voice(CSoundVoice*& voice);

// Input manager receivers (nothing without an input manager).
void UI_Subscribe(ExecuteObject* object);
void UI_Unsubscribe(ExecuteObject* object);
void UI_Begin_Modal(ExecuteObject* object);
void UI_End_Modal();

// Whether a Shift key is held now (the system's key state); tests replace the source.
bool UI_Shift_Held();
void Set_UI_Shift_Source(bool (*source)());

// The render device, or null; and whether its zoom view is on (UI drawing stands still then).
RenderDevice* UI_Device();
bool UI_Zoom_View();
// The screen size of the settings (ScreenWidth, ScreenHeight).
float UI_Screen_Width();
float UI_Screen_Height();

// Puts the object on its kernel's draw list (the current kernel's when it has none).
void UI_Add_To_Draw_List(ExecuteObject* object);

// The other player whose packet the network transport is delivering as a kernel message right
// now; 0 for a message of this machine (or without a transport).
uint32_t UI_Delivering_Player();
