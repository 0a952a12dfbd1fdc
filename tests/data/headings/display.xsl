<?xml version="1.0" encoding="UTF-8"?>
<!-- Display forms for the headings list's tests: a line of the accepted
     form (1XX), then one of the rejected form (4XX), each behind a label of
     ten characters, subfields but $0 joined by blanks. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text" encoding="UTF-8"/>
  <xsl:template match="/">
    <xsl:for-each select="//*[local-name()='datafield'][starts-with(@tag, '1')]">
      <xsl:text>accepted: </xsl:text>
      <xsl:call-template name="text"/>
    </xsl:for-each>
    <xsl:for-each select="//*[local-name()='datafield'][starts-with(@tag, '4')]">
      <xsl:text>rejected: </xsl:text>
      <xsl:call-template name="text"/>
    </xsl:for-each>
  </xsl:template>
  <xsl:template name="text">
    <xsl:for-each select="*[local-name()='subfield'][@code != '0']">
      <xsl:if test="position() &gt; 1"><xsl:text> </xsl:text></xsl:if>
      <xsl:value-of select="."/>
    </xsl:for-each>
    <xsl:text>&#10;</xsl:text>
  </xsl:template>
</xsl:stylesheet>
