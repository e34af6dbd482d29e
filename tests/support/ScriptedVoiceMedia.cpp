/*
 * Plays microphone, recorder and player for a test, which decides when each pending answer
 * arrives. Access requests and opens wait in queues that answerAccess() and answerOpen() serve
 * oldest first. A recorder or player shares its state object with ScriptedVoiceMedia, so a test
 * can still read that state after the code under test has destroyed the object. The finish and
 * fail methods act on the recorder or player made last, and need one to exist.
 */
#include "tests/support/ScriptedVoiceMedia.h"

#include <QFile>

namespace zav::test {

namespace {

class ScriptedRecorder final : public AudioRecorder {
public:
    ScriptedRecorder(std::shared_ptr<ScriptedVoiceMedia::RecorderState> state, bool starts)
        : m_state(std::move(state))
        , m_starts(starts)
    {
        // Shares the address of the callback, not a copy, so a handler set on the recorder after
        // it was made is the one failRecording() calls.
        m_state->onFailure = &onFailure;
    }
    ~ScriptedRecorder() override
    {
        m_state->destroyed = true;
        m_state->recording = false;
        // The state can outlive the recorder; without this reset failRecording() would call
        // through a pointer into a destroyed object.
        m_state->onFailure = nullptr;
    }

    bool record() override
    {
        if (!m_starts)
            return false;
        QFile file(m_state->path);
        if (file.open(QIODevice::WriteOnly))
            file.write("voice");
        m_state->recording = true;
        return true;
    }
    bool isRecording() const override { return m_state->recording; }
    double currentTime() const override { return m_state->currentTime; }
    void stop(std::function<void()> finished) override
    {
        m_state->recording = false;
        m_state->stopRequested = true;
        // Only kept here: the stop stays unfinished until the test calls finishStopping(), so the
        // time in between can be examined.
        m_state->finished = std::move(finished);
    }

private:
    std::shared_ptr<ScriptedVoiceMedia::RecorderState> m_state;
    bool m_starts;
};

class ScriptedPlayer final : public AudioPlayer {
public:
    explicit ScriptedPlayer(std::shared_ptr<ScriptedVoiceMedia::PlayerState> state)
        : m_state(std::move(state))
    {
        m_state->onFinished = &onFinished;
    }
    ~ScriptedPlayer() override
    {
        m_state->destroyed = true;
        m_state->onFinished = nullptr;
    }

    void play() override
    {
        // Playing again from the end starts over: after finishPlaying() on a 3 second player the
        // position is 3, 3 >= 3 holds, and it goes back to 0. With a NaN duration the comparison
        // is false and the position stays.
        if (m_state->currentTime >= m_state->duration)
            m_state->currentTime = 0;
        m_state->playing = true;
        ++m_state->plays;
    }
    void pause() override { m_state->playing = false; }
    void stop() override
    {
        m_state->playing = false;
        m_state->stopped = true;
    }
    bool isPlaying() const override { return m_state->playing; }
    double currentTime() const override { return m_state->currentTime; }
    void setCurrentTime(double seconds) override { m_state->currentTime = seconds; }
    double duration() const override { return m_state->duration; }

private:
    std::shared_ptr<ScriptedVoiceMedia::PlayerState> m_state;
};

} // namespace

ScriptedVoiceMedia::ScriptedVoiceMedia()
    : m_previous(VoiceMedia::setCurrent(this))
{
}

ScriptedVoiceMedia::~ScriptedVoiceMedia()
{
    VoiceMedia::setCurrent(m_previous);
}

void ScriptedVoiceMedia::requestMicrophoneAccess(std::function<void(bool granted)> answer)
{
    m_accessAnswers.push_back(std::move(answer));
}

void ScriptedVoiceMedia::answerAccess(bool granted)
{
    // Needs a waiting request, as accessRequested() tells. The answer leaves the queue before it
    // is called, so a new request made from inside it lines up normally.
    auto answer = std::move(m_accessAnswers.front());
    m_accessAnswers.pop_front();
    answer(granted);
}

std::unique_ptr<AudioRecorder> ScriptedVoiceMedia::makeRecorder(const QString& path)
{
    if (!recorderAvailable)
        return nullptr;
    m_lastRecorder = std::make_shared<RecorderState>();
    m_lastRecorder->path = path;
    return std::make_unique<ScriptedRecorder>(m_lastRecorder, recordingStarts);
}

void ScriptedVoiceMedia::finishStopping()
{
    // The exchange empties the stored callback before calling it, so a second call without another
    // stop does nothing.
    if (auto finished = std::exchange(m_lastRecorder->finished, nullptr))
        finished();
}

void ScriptedVoiceMedia::failRecording()
{
    // Cleared first, so the failure handler already sees isRecording() as false.
    m_lastRecorder->recording = false;
    if (m_lastRecorder->onFailure && *m_lastRecorder->onFailure)
        (*m_lastRecorder->onFailure)();
}

void ScriptedVoiceMedia::openPlayer(const QString& path, PlayerOpened opened)
{
    m_opens.emplace_back(path, std::move(opened));
}

void ScriptedVoiceMedia::answerOpen(std::optional<double> durationSeconds)
{
    auto [path, opened] = std::move(m_opens.front());
    m_opens.pop_front();
    if (!durationSeconds) {
        opened(nullptr);
        return;
    }
    auto state = std::make_shared<PlayerState>();
    state->path = path;
    state->duration = *durationSeconds;
    // Published before the callback runs, so lastPlayer() already names this player inside it. A
    // failed open leaves the previous one in place.
    m_lastPlayer = state;
    opened(std::make_unique<ScriptedPlayer>(state));
}

void ScriptedVoiceMedia::finishPlaying()
{
    m_lastPlayer->playing = false;
    m_lastPlayer->currentTime = m_lastPlayer->duration;
    if (m_lastPlayer->onFinished && *m_lastPlayer->onFinished)
        (*m_lastPlayer->onFinished)(true);
}

} // namespace zav::test
