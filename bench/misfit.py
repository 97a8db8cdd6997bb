"""The one error of bench/placement.py and the readers beside it."""


class Misfit(Exception):
    """The dump and the trace do not fit together."""
