/*
 * Keeps a cache of sounds under lower-cased names and two lists of voices, and once per frame
 * settles which voices play. Find_Or_Load_Sound and Release_Sound raise and lower a sound's
 * reference count; when the last reference goes, the sound leaves the hash table and the
 * load-order list and is deleted. Update_Listener collects the emitters near the listener, picks
 * voices up to voice_limit, stops and starts voices to match, then updates both lists.
 * Unlink_Voice and Walk share list_cursor, which lets a voice leave its list in the middle of a
 * walk.
 */
#include "platform/sound_device.h"

#include "core/intrusive_list.h"

#include "core/error.h"
#include "core/log.h"
#include "platform/sound_buffer.h"
#include "platform/sound_space.h"
#include "platform/sound_voice.h"
#include "space/space.h"

#include <cstdarg>
#include <cstdio>
#include <string>

CSoundDevice* g_Sound_Device = nullptr;
CSoundDevice* g_Sound_Owner = nullptr;

void Sound_Fatal_Error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Throw_Logged_Error("Error in sound manager\n", format, args);
}

namespace {

// Working arrays of the listener update (emptied at the end of every update).
Entity_Array& Found_Objects() {
    // Each call returns the same process-wide array, as do the two functions below, so
    // Update_Listener must not be entered again while it is still using them.
    static Entity_Array a(256u, 256);
    return a;
}
DArray<CSoundVoice*>& Audible_Voices() {
    static DArray<CSoundVoice*> a(256u, 256);
    return a;
}
DArray<CSoundVoice*>& Chosen_Voices() {
    static DArray<CSoundVoice*> a(16u, 16);
    return a;
}

// The cache key: A-Z lower-cased, every other byte kept.
String_class Sound_Key(const char* name) {
    String_class key(name);
    // The length does not change, so the text can be rewritten in place: "Door_01.WAV" becomes
    // "door_01.wav".
    char* p = const_cast<char*>(key.Text());
    for (int i = 0; i < key.Length(); ++i)
        if (p[i] >= 'A' && p[i] <= 'Z')
            p[i] = char(p[i] - 'A' + 'a');
    return key;
}

int Bucket_Of(const char* key) {
    // The mask works as a remainder only while the bucket count is a power of two; a hash of
    // 0x1234 lands in bucket 0x34.
    return Hash_Text(key) & (SOUND_TABLE_BUCKETS - 1);
}

} // namespace

// Each voice's stream ring is its share of the memory figure, rounded down to a multiple of 256:
// 1000000 bytes for 32 voices give 31250, so 31232. A voice limit of zero or less gives 0 instead
// of dividing.
CSoundDevice::CSoundDevice(const char* directory_, int voice_limit_, int memory_figure_)
    : voice_limit(voice_limit_), memory_figure(memory_figure_),
      stream_buffer_size(voice_limit_ > 0 ? (memory_figure_ / voice_limit_) & ~255 : 0),
      directory(directory_) {
    g_Sound_Device = this;
    g_Sound_Owner = this;
}

CSoundDevice::~CSoundDevice() {
    Delete_All();
    // The pointers are cleared only if they still name this device; one created later has replaced
    // them and stays current.
    if (g_Sound_Device == this)
        g_Sound_Device = nullptr;
    if (g_Sound_Owner == this)
        g_Sound_Owner = nullptr;
}

void CSoundDevice::Delete_All() {
    std::lock_guard<std::recursive_mutex> g(lock);
    // The loop takes the head again on each turn, so it ends only because a deleted voice unlinks
    // itself from the list.
    while (playing_first)
        delete playing_first;
    while (sounds_first) {
        CSoundBuffer* s = sounds_first;
        // Unlinking comes before the delete because it needs the sound's name to find the bucket
        // and its neighbours to close the list.
        Unlink_Sound(s);
        delete s;
    }
    while (waiting_first)
        delete waiting_first;
    // Unlink_Sound has already returned the nodes of the listed sounds; whatever is left in the
    // buckets goes back to the pool here.
    for (Pool_Node*& head : table) {
        while (head) {
            Pool_Node* n = head;
            head = n->next;
            Global_Node_Pool().Free(n);
        }
    }
}

void CSoundDevice::Set_Echo(float delay, float level, float third) {
    echo_delay = delay;
    echo_level = level;
    echo_third = third;
}

// Takes no lock itself; Find_Or_Load_Sound calls it with the lock held. Different names can share
// a bucket, so the full key is compared.
CSoundBuffer* CSoundDevice::Find_Sound(const char* name) const {
    if (!name)
        return nullptr;
    String_class key = Sound_Key(name);
    for (Pool_Node* n = table[Bucket_Of(key.Text())]; n; n = n->next) {
        auto* s = static_cast<CSoundBuffer*>(n->record);
        if (s->name.Equals(key))
            return s;
    }
    return nullptr;
}

int CSoundDevice::Sound_Count() const {
    int n = 0;
    for (CSoundBuffer* s = sounds_first; s; s = s->next)
        ++n;
    return n;
}

CSoundBuffer* CSoundDevice::New_Sound(const char* key, int flags, int extra) {
    return new CSoundBuffer(this, key, flags, extra);
}

CSoundBuffer* CSoundDevice::Create_Sound(const char* name, int flags, int extra) {
    return nullptr;
}

CSoundBuffer* CSoundDevice::Find_Or_Load_Sound(const char* name, int flags, int extra) {
    if (!name || !*name)
        return nullptr;
    std::lock_guard<std::recursive_mutex> g(lock);
    String_class key = Sound_Key(name);
    CSoundBuffer* sound = Find_Sound(key.Text());
    if (!sound) {
        sound = New_Sound(key.Text(), flags, extra);
        Pool_Node* node = Global_Node_Pool().Alloc();
        int bucket = Bucket_Of(key.Text());
        node->record = sound;
        // The new node goes to the head of its bucket chain, while the sound goes to the tail of
        // the list, which keeps load order.
        node->next = table[bucket];
        table[bucket] = node;
        sound->previous = sounds_last;
        sound->next = nullptr;
        if (sounds_last)
            sounds_last->next = sound;
        else
            sounds_first = sound;
        sounds_last = sound;
    }
    // Only the first reference parses the file. A failed sound is unlinked and deleted, so it
    // leaves no cache entry behind and the next request for the name tries the file again.
    if (++sound->references == 1) {
        if (sound->Parse_Wave() != WAVE_OK) {
            Log_Printf("Can't create sound %s\n", key.Text());
            Log_Printf("Sound file '%s': %s\n", sound->File_Name().Text(),
                       sound->Parse_Error_Text().c_str());
            Unlink_Sound(sound);
            delete sound;
            return nullptr;
        }
    } else {
        // A later request overwrites the flags and extra for everyone who shares the sound.
        // SOUND_LOAD_NOW can therefore appear again on a sound that is already cached.
        sound->flags = flags;
        sound->extra = extra;
    }
    return sound;
}

void CSoundDevice::Unlink_Sound(CSoundBuffer* sound) {
    int bucket = Bucket_Of(sound->name.Text());
    // Walks the links rather than the nodes, so removing the first node of a chain needs no
    // special case.
    for (Pool_Node** link = &table[bucket]; *link; link = &(*link)->next) {
        if ((*link)->record == sound) {
            Pool_Node* n = *link;
            *link = n->next;
            Global_Node_Pool().Free(n);
            break;
        }
    }
    if (sound->previous)
        sound->previous->next = sound->next;
    else if (sounds_first == sound)
        sounds_first = sound->next;
    if (sound->next)
        sound->next->previous = sound->previous;
    else if (sounds_last == sound)
        sounds_last = sound->previous;
    sound->previous = sound->next = nullptr;
}

void CSoundDevice::Release_Sound(CSoundBuffer* sound) {
    if (!sound)
        return;
    std::lock_guard<std::recursive_mutex> g(lock);
    // The test sees the count before it is lowered: 2 becomes 1 and the sound stays, 1 becomes 0
    // and it is deleted.
    if (sound->references-- == 1) {
        Unlink_Sound(sound);
        delete sound;
    }
}

CSoundVoice* CSoundDevice::Create_Voice(CSoundBuffer* sound, uint32_t flags, int priority,
                                        float radius) {
    if (!sound)
        return nullptr;
    std::lock_guard<std::recursive_mutex> g(lock);
    // The voice is put in the playing list at once, so its flag has to say playing from the start.
    auto* v = new CSoundVoice(this, sound, flags | VOICE_PLAYING, priority, radius);
    Append_Voice(v, VOICE_LIST_PLAYING);
    return v;
}

// ---------------------------------------------------------------------------------------------
// Lists

void CSoundDevice::Append_Voice(CSoundVoice* v, Voice_List list) {
    std::lock_guard<std::recursive_mutex> g(lock);
    CSoundVoice*& first = list == VOICE_LIST_PLAYING ? playing_first : waiting_first;
    CSoundVoice*& last = list == VOICE_LIST_PLAYING ? playing_last : waiting_last;
    List_Append(first, last, v);
}

void CSoundDevice::Unlink_Voice(CSoundVoice* v) {
    std::lock_guard<std::recursive_mutex> g(lock);
    // A walk in progress would go on from this voice next; moving the cursor past it keeps the
    // walk off a voice that is being deleted or moved.
    if (list_cursor == v)
        list_cursor = v->next;
    for (Voice_List list : {VOICE_LIST_PLAYING, VOICE_LIST_WAITING}) {
        CSoundVoice*& first = list == VOICE_LIST_PLAYING ? playing_first : waiting_first;
        CSoundVoice*& last = list == VOICE_LIST_PLAYING ? playing_last : waiting_last;
        // A voice alone in its list has no neighbours, so only being the list's first shows that
        // it is a member.
        bool member = first == v || v->previous || v->next;
        if (!member)
            continue;
        // A voice is in at most one list; find which by walking from its ends.
        CSoundVoice* head = v;
        while (head->previous)
            head = head->previous;
        if (head != first)
            continue;
        List_Unlink(first, last, v);
        break;
    }
    v->previous = v->next = nullptr;
}

void CSoundDevice::Move_Voice(CSoundVoice* v, Voice_List list) {
    // The lock is recursive, so the two calls below can take it again.
    std::lock_guard<std::recursive_mutex> g(lock);
    Unlink_Voice(v);
    Append_Voice(v, list);
}

int CSoundDevice::List_Count(Voice_List list) const {
    int n = 0;
    for (CSoundVoice* v = First_Voice(list); v; v = v->next)
        ++n;
    return n;
}

template <class F> void CSoundDevice::Walk(Voice_List list, int limit, F fn) {
    CSoundVoice* saved = list_cursor;
    list_cursor = First_Voice(list);
    int n = 0;
    while (list_cursor && (limit < 0 || n < limit)) {
        CSoundVoice* v = list_cursor;
        // The cursor moves on before fn runs, since fn may delete v or move it to the other list.
        list_cursor = v->next;
        ++n;
        fn(v);
    }
    list_cursor = saved;
}

// ---------------------------------------------------------------------------------------------
// The listener

void CSoundDevice::Update_Listener(double dt, Space_class* space, const Vector3D& position,
                                   const Vector3D& a, const Vector3D& b, const Vector3D& c,
                                   const Vector3D& velocity) {
    listener_position = position;
    listener_a = a;
    listener_b = b;
    listener_c = c;
    listener_velocity = velocity;
    // Time advances even without a space, so the clock the voices measure against does not stand
    // still while nothing is heard.
    listener_time += dt;
    listener_space = space;
    if (!space)
        return;

    Entity_Array& found = Found_Objects();
    DArray<CSoundVoice*>& audible = Audible_Voices();
    DArray<CSoundVoice*>& chosen = Chosen_Voices();
    space->Query_Sphere_Through_Portals(Sphere3D(position, SOUND_LISTENER_RADIUS),
                                        ENTITY_TYPE_SOUND, found, QUERY_ON_FOUND);
    for (Space_Entity_class* entity : found) {
        // Type 96 belongs to the sound layer; anything else of that type is not heard.
        auto* e = dynamic_cast<Sound_Emitter*>(entity);
        if (!e)
            continue;
        // An emitter in the listener's own space is heard where it stands. For one found in
        // another space these two fields are left as they are.
        if (e->Owner() == space) {
            e->heard_position = e->Sphere().center;
            e->heard_velocity = e->velocity;
        }
        CSoundVoice* v = e->voice;
        if (!v || (v->flags & VOICE_FINISHED))
            continue;
        // A voice with zero gain is not a candidate and so takes none of the limited places.
        v->gain = v->Get_Gain();
        if (v->gain != 0.0f) {
            audible.Append(v);
            v->priority = v->Get_Priority();
        }
    }
    while (chosen.Count() < voice_limit && audible.Count() > 0) {
        // The smallest base_priority wins, and the later entry wins a tie: among 5, 3, 3 the third
        // is taken first.
        int best = 0;
        for (int i = 1; i < audible.Count(); ++i)
            if (audible[i]->base_priority <= audible[best]->base_priority)
                best = i;
        CSoundVoice* v = audible.Remove_At(best);
        chosen.Append(v);
        v->flags |= VOICE_CHOSEN;
    }
    // Losers are stopped before winners start, so a shared buffer they were using is free for a
    // chosen voice. The mark set above is what tells them apart; it is cleared in the next loop
    // and does not last beyond this update.
    Walk(VOICE_LIST_PLAYING, -1, [](CSoundVoice* v) {
        if ((v->flags & VOICE_POSITIONED) && !(v->flags & (VOICE_CHOSEN | VOICE_KEEP_PLAYING)))
            v->Stop();
    });
    for (CSoundVoice* v : chosen) {
        v->flags &= ~VOICE_CHOSEN;
        if (!(v->flags & VOICE_PLAYING))
            v->Play();
    }
    // The arrays are emptied before the voices are updated, since an update may delete a voice and
    // leave its pointer behind in them.
    found.Clear();
    audible.Clear();
    chosen.Clear();

    Walk(VOICE_LIST_PLAYING, -1, [](CSoundVoice* v) { v->Update(); });
    // Only the voices waiting when the walk starts: a voice stopped during the walk goes to
    // the end of the list and would otherwise be played and stopped again without end.
    Walk(VOICE_LIST_WAITING, List_Count(VOICE_LIST_WAITING), [](CSoundVoice* v) {
        // A positioned voice waits until it is chosen above; any other unfinished voice starts
        // here without competing for a place.
        if (!(v->flags & (VOICE_POSITIONED | VOICE_FINISHED)))
            v->Play();
        v->Update();
    });
}
