<?xml version="1.0" encoding="UTF-8"?>
<!-- A list of the exported records as an HTML page: one row per record with
     its number, author, title, publication, extent and ISBN. Made for the
     export dialog's "Source (HTML)"; the MARCXML may carry the "marc:"
     prefix or none. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes"
              doctype-public="-//W3C//DTD HTML 4.01//EN"/>

  <xsl:template match="/">
    <html>
      <head>
        <title>Halvik</title>
        <style type="text/css">
          body { font-family: "DejaVu Sans", sans-serif; font-size: 10pt; }
          table { border-collapse: collapse; width: 100%; }
          th, td { border-bottom: 1px solid #ccc; padding: 3px 6px; text-align: left; vertical-align: top; }
          th { background: #eee; }
          td.title { font-weight: bold; }
        </style>
      </head>
      <body>
        <table>
          <tr><th>#</th><th>Auteur</th><th>Titre</th><th>Publication</th><th>Collation</th><th>ISBN</th></tr>
          <xsl:for-each select="//*[local-name()='record']">
            <tr>
              <td><xsl:choose>
                <xsl:when test="*[local-name()='recno']"><xsl:value-of select="*[local-name()='recno']"/></xsl:when>
                <xsl:otherwise><xsl:value-of select="position()"/></xsl:otherwise>
              </xsl:choose></td>
              <td><xsl:call-template name="subfields">
                <xsl:with-param name="field" select="*[local-name()='datafield'][@tag='100' or @tag='110' or @tag='111'][1]"/>
                <xsl:with-param name="codes" select="'abcdq'"/>
              </xsl:call-template></td>
              <td class="title"><xsl:call-template name="subfields">
                <xsl:with-param name="field" select="*[local-name()='datafield'][@tag='245'][1]"/>
                <xsl:with-param name="codes" select="'abnpc'"/>
              </xsl:call-template></td>
              <td><xsl:call-template name="subfields">
                <xsl:with-param name="field" select="*[local-name()='datafield'][@tag='264' or @tag='260'][1]"/>
                <xsl:with-param name="codes" select="'abc'"/>
              </xsl:call-template></td>
              <td><xsl:call-template name="subfields">
                <xsl:with-param name="field" select="*[local-name()='datafield'][@tag='300'][1]"/>
                <xsl:with-param name="codes" select="'abce'"/>
              </xsl:call-template></td>
              <td><xsl:for-each select="*[local-name()='datafield'][@tag='020']/*[local-name()='subfield'][@code='a']">
                <xsl:if test="position() &gt; 1"><br/></xsl:if>
                <xsl:value-of select="."/>
              </xsl:for-each></td>
            </tr>
          </xsl:for-each>
        </table>
      </body>
    </html>
  </xsl:template>

  <!-- The subfields of a field whose codes are listed, joined by blanks,
       without the punctuation that closes the last one in the record. -->
  <xsl:template name="subfields">
    <xsl:param name="field"/>
    <xsl:param name="codes"/>
    <xsl:variable name="chosen" select="$field/*[local-name()='subfield'][contains($codes, @code)]"/>
    <xsl:for-each select="$chosen">
      <xsl:if test="position() &gt; 1"><xsl:text> </xsl:text></xsl:if>
      <xsl:choose>
        <xsl:when test="position() = last()">
          <xsl:call-template name="unpunctuated">
            <xsl:with-param name="text" select="normalize-space(.)"/>
          </xsl:call-template>
        </xsl:when>
        <xsl:otherwise><xsl:value-of select="normalize-space(.)"/></xsl:otherwise>
      </xsl:choose>
    </xsl:for-each>
  </xsl:template>

  <!-- A text without its closing " /", " :", " ;", ",", "=" or ".". -->
  <xsl:template name="unpunctuated">
    <xsl:param name="text"/>
    <xsl:variable name="last" select="substring($text, string-length($text))"/>
    <xsl:choose>
      <xsl:when test="string-length($text) &gt; 1 and contains('/:;,=. ', $last)">
        <xsl:call-template name="unpunctuated">
          <xsl:with-param name="text" select="substring($text, 1, string-length($text) - 1)"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise><xsl:value-of select="$text"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
