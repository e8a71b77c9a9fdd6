"""A speech server for the screen reader that says nothing. The screen reader writes every
utterance to its debug log ("SPEECH OUTPUT: ...") right before it hands it to the server;
the server only pushes that log out to its file, so that the tests read what a user would
hear as soon as it is said (the log is buffered otherwise)."""

from orca import debug
from orca import speechserver


def _flush():
    if debug.debugFile:
        debug.debugFile.flush()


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
        _flush()

    def speakCharacter(self, character, acss=None):
        _flush()

    def speakKeyEvent(self, event, acss=None):
        _flush()

    def sayAll(self, utteranceIterator, progressCallback):
        _flush()
