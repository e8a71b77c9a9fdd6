"""A speech server for the screen reader that says nothing. The screen reader writes every
utterance to its debug log ("SPEECH OUTPUT: ...") right before it hands it to the server;
the server only pushes that log out to its file, so that the tests read what a user would
hear as soon as it is said (the log is buffered otherwise).

With CORVANE_SPEECH_LOG set to a path, the server writes each utterance there itself, in the
same form, and turns the screen reader's debug log off: its writing (every event, every
question) costs the reader time of its own, which a figure of how soon it speaks should not
hold."""

import datetime
import os

from orca import debug
from orca import speechserver

_speech_log = None


def _flush():
    if debug.debugFile:
        debug.debugFile.flush()


def _said(text):
    if _speech_log is None or text is None:
        _flush()
        return
    stamp = datetime.datetime.now().strftime("%H:%M:%S.%f")
    _speech_log.write(f"{stamp} - SPEECH OUTPUT: '{text}'\n")


class SpeechServer(speechserver.SpeechServer):
    _active = None

    @staticmethod
    def getFactoryName():
        return "Quiet"

    @staticmethod
    def getSpeechServers():
        return [SpeechServer.getSpeechServer()]

    @staticmethod
    def getSpeechServer(info=None):
        if SpeechServer._active is None:
            global _speech_log
            path = os.environ.get("CORVANE_SPEECH_LOG")
            if path and _speech_log is None:
                _speech_log = open(path, "a", buffering=1, encoding="utf-8")
                debug.debugLevel = debug.LEVEL_OFF
            SpeechServer._active = SpeechServer()
        return SpeechServer._active

    @staticmethod
    def shutdownActiveServers():
        SpeechServer._active = None

    def getInfo(self):
        return ["Quiet", "quiet"]

    def getVoiceFamilies(self):
        return []

    def speak(self, text=None, acss=None, interrupt=True):
        _said(text)

    def speakCharacter(self, character, acss=None):
        _said(character)

    def speakKeyEvent(self, event, acss=None):
        _flush()

    def sayAll(self, utteranceIterator, progressCallback):
        _flush()
